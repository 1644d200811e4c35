/* k_bcmp: compare two counted buffers as unsigned bytes. */
#include "k_buf.h"

SINT k_bcmp(const void *l, SINT ln, const void *r, SINT rn)
{
    const UBYTE *a = (const UBYTE *)l, *b = (const UBYTE *)r;
    SINT n = ln < rn ? ln : rn;

    for (SINT i = 0; i < n; i++)
        if (a[i] != b[i])
            return (SINT)(a[i] - b[i]);
    return (SINT)(ln - rn);
}
