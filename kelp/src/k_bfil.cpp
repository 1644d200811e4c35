/* k_bfil, k_zfil: fill a counted buffer with one byte value. */
#include "k_buf.h"

void *k_bfil(void *dst, UINT n, SINT byte)
{
    UBYTE *d = (UBYTE *)dst;

    for (UINT i = 0; i < n; i++)
        d[i] = (UBYTE)byte;
    return d + n;
}

void *k_zfil(void *dst, UINT n)
{
    return k_bfil(dst, n, 0);
}
