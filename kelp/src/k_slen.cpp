/* k_slen: length of a zero-terminated text. */
#include "k_buf.h"

SINT k_slen(const TEXT *s)
{
    const TEXT *p = s;

    while (*p)
        p++;
    return (SINT)(p - s);
}
