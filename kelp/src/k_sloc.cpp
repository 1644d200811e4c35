/* k_sloc, k_slocr: index of the first or last occurrence of a character. */
#include "k_buf.h"

SINT k_sloc(const TEXT *s, SINT c)
{
    for (SINT i = 0; s[i]; i++)
        if (k_uch(s[i]) == (unsigned)c)   /* zero and values above 255 never match */
            return i;
    return -1;
}

SINT k_slocr(const TEXT *s, SINT c)
{
    for (SINT i = k_slen(s); i > 0; i--)
        if (k_uch(s[i - 1]) == (unsigned)c)
            return (SINT)(i - 1);
    return -1;
}
