/* Formatted lines to standard output and standard error. */
#include "k_con.h"
#include "k_fmt.h"

#define CON_LINE 258    /* a console line's text; beyond it is cut */

/* The text of k_printf ends at its first zero byte and is at most 257
   bytes (258 with the zero). Text and CR LF go out in one write, so a
   line is never split between two writes. */
SINT k_printf(const TEXT *fmt, ...)
{
    TEXT buf[CON_LINE + 2];
    va_list ap;
    va_start(ap, fmt);
    SINT n = k_atobn(buf, CON_LINE - 1, fmt, ap);
    va_end(ap);
    SINT i = 0;
    while (i < n && buf[i])
        i++;
    buf[i] = '\r';
    buf[i + 1] = '\n';
    return writeStdout(buf, (UINT)(i + 2));
}

SINT k_eprintf(const TEXT *fmt, ...)
{
    TEXT buf[CON_LINE + 2];
    va_list ap;
    va_start(ap, fmt);
    SINT n = k_atobn(buf, CON_LINE, fmt, ap);
    va_end(ap);
    buf[n] = '\r';
    buf[n + 1] = '\n';
    return writeStderr(buf, (UINT)(n + 2));
}
