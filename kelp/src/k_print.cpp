/* Formatted text without a line end to standard output or error. */
#include "k_con.h"
#include "k_fmt.h"

#define PRINT_MAX 258   /* text beyond this is cut */

SINT k_print(const TEXT *fmt, ...)
{
    TEXT buf[PRINT_MAX];
    va_list ap;
    va_start(ap, fmt);
    SINT n = k_atobn(buf, PRINT_MAX, fmt, ap);
    va_end(ap);
    return writeStdout(buf, (UINT)n);
}

SINT k_eprint(const TEXT *fmt, ...)
{
    TEXT buf[PRINT_MAX];
    va_list ap;
    va_start(ap, fmt);
    SINT n = k_atobn(buf, PRINT_MAX, fmt, ap);
    va_end(ap);
    return writeStderr(buf, (UINT)n);
}
