/* Formatted text without a line end to standard output or error. */
#include "k_con.h"
#include "k_fmt.h"

#define PRINT_MAX 258   /* text beyond this is cut */

/* One write of the formatted text, cut at PRINT_MAX. */
static SINT printTo(SINT (*write)(const TEXT *, UINT), const TEXT *fmt, va_list ap)
{
    TEXT buf[PRINT_MAX];
    SINT n = k_atobn(buf, PRINT_MAX, fmt, ap);

    return write(buf, (UINT)n);
}

SINT k_print(const TEXT *fmt, ...)
{
    va_list ap;
    va_start(ap, fmt);
    SINT n = printTo(writeStdout, fmt, ap);
    va_end(ap);
    return n;
}

SINT k_eprint(const TEXT *fmt, ...)
{
    va_list ap;
    va_start(ap, fmt);
    SINT n = printTo(writeStderr, fmt, ap);
    va_end(ap);
    return n;
}
