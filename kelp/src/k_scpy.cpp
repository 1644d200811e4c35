/* k_scpy, k_scat: copy or append a text; both return the written zero. */
#include "k_buf.h"

TEXT *k_scpy(TEXT *dst, const TEXT *src)
{
    while ((*dst = *src++) != 0)
        dst++;
    return dst;
}

TEXT *k_scat(TEXT *dst, const TEXT *src)
{
    while (*dst)
        dst++;
    return k_scpy(dst, src);
}
