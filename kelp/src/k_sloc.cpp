/* k_sloc, k_slocr: index of the first or last occurrence of a character. */
#include "k_buf.h"

SINT k_sloc(const TEXT *s, SINT c)
{
    for (const TEXT *p = s; *p; p++)
        if (k_uch(*p) == (unsigned)c)   /* zero and values above 255 never match */
            return (SINT)(p - s);
    return K_NOTFOUND;
}

SINT k_slocr(const TEXT *s, SINT c)
{
    const TEXT *p = s;

    while (*p)
        p++;
    while (p > s)
        if (k_uch(*--p) == (unsigned)c)
            return (SINT)(p - s);
    return K_NOTFOUND;
}
