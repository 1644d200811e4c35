/* k_scpym: copy several texts one after another, up to a null pointer. */
#include "k_buf.h"

TEXT *k_scpym(TEXT *dst, ...)
{
    va_list ap;
    const TEXT *s;

    va_start(ap, dst);
    while ((s = va_arg(ap, const TEXT *)) != NULL)
        dst = k_scpy(dst, s);
    va_end(ap);
    return dst;
}
