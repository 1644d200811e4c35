/* k_bcpy: copy a counted buffer; safe for overlap in either direction. */
#include "k_buf.h"

void *k_bcpy(void *dst, const void *src, UINT n)
{
    UBYTE *d = (UBYTE *)dst;
    const UBYTE *s = (const UBYTE *)src;

    if ((uintptr_t)d < (uintptr_t)s) {
        for (UINT i = 0; i < n; i++)
            d[i] = s[i];
    } else {
        for (UINT i = n; i > 0; i--)
            d[i - 1] = s[i - 1];
    }
    return d + n;
}
