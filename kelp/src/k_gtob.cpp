/* k_gtob, k_gltob: unsigned value to digits in a radix. */
#include "k_conv.h"

/* Radixes outside 2-36 write nothing: there is no digit for them and
   radix 0 or 1 would never end. */
static SINT digits(TEXT *buf, ULONG v, unsigned radix)
{
    static const TEXT dig[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
    TEXT tmp[32];                /* 32 digits: a 32-bit value in radix 2 */
    SINT n = 0, i;

    if (radix < 2 || radix > 36)
        return 0;
    do {
        tmp[n++] = dig[v % radix];
        v /= radix;
    } while (v);
    for (i = 0; i < n; i++)
        buf[i] = tmp[n - 1 - i];
    return n;
}

SINT k_gtob(TEXT *buf, UINT value, SINT radix)
{
    return digits(buf, value, (UINT)radix);
}

SINT k_gltob(TEXT *buf, ULONG value, SINT radix)
{
    return digits(buf, value, (UINT)radix);
}
