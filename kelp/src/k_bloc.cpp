/* k_bloc: index of the first byte equal to a value in a counted buffer. */
#include "k_buf.h"

SINT k_bloc(const void *buf, SINT n, SINT byte)
{
    const UBYTE *p = (const UBYTE *)buf;

    for (SINT i = 0; i < n; i++)
        if (p[i] == byte)   /* a value outside 0-255 never matches */
            return i;
    return K_NOTFOUND;
}
