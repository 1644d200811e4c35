/* The start-up copy of the command line, and the calls that hand it out. */
#include "dos.h"
#include "k_cmd.h"
#include "k_alloc.h"
#include "k_buf.h"
#include "k_err.h"

TEXT *DATCOMMANDPTR;

#define COPYSZ 268   /* program path and its zero, length byte, tail */
#define TAILMAX 127  /* the most the tail area behind the length byte holds */

void captureCommandLine(void)
{
    TEXT copy[COPYSZ];
    const TEXT *env = dos_envblock();
    const UBYTE *tail = dos_cmdtail();
    UINT len, plen, max;
    TEXT *cell;

    while (*env)                 /* environment strings up to the empty one */
        while (*env++)
            ;
    env += 1 + 2;                /* its zero and the count of strings behind it */

    len = tail[0] > TAILMAX ? TAILMAX : tail[0];
    /* The path keeps room for the whole tail; a longer one is cut so that
       the copy never runs past its buffer. */
    max = COPYSZ - 2 - len;
    for (plen = 0; plen < max && env[plen]; plen++)
        copy[plen] = env[plen];
    copy[plen] = 0;
    copy[plen + 1] = (TEXT)len;
    k_bcpy(copy + plen + 2, tail + 1, len);

    cell = (TEXT *)k_alloc(plen + 2 + len);
    if (!cell)
        k_panic(K_PANIC_CMDLINE);
    k_bcpy(cell, copy, plen + 2 + len);
    DATCOMMANDPTR = cell;
}

void k_getcom(TEXT *buf)
{
    const TEXT *p = DATCOMMANDPTR + k_slen(DATCOMMANDPTR) + 1;
    UINT len = k_uch(*p);

    k_bcpy(buf, p + 1, len);
    buf[len] = 0;
}

TEXT *k_getcoml(void)
{
    return DATCOMMANDPTR;
}
