/* Raw console writes: one host write (function 40h) per call. */
#include "k_con.h"
#include "k_host.h"
#include "dos.h"

static SINT hostWrite(UINT handle, const TEXT *p, UINT n)
{
    K_REGS r = k_regs(DOS_AX(DOS_FN_WRITE, 0), (UWORD)handle, (UWORD)n, 0, (void *)p);

    k_intraw(&r);
    return (SINT)r.ax;      /* the count written, or the host's error */
}

SINT writeStdout(const TEXT *p, UINT n) { return hostWrite(K_STDOUT, p, n); }
SINT writeStderr(const TEXT *p, UINT n) { return hostWrite(K_STDERR, p, n); }
