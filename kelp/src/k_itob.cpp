/* k_itob, k_ltob: signed value to decimal text. */
#include "k_conv.h"

// Writes any minus sign, then the magnitude's digits, without a closing zero.
SINT k_itob(TEXT *buf, SINT value)
{
    if (value < 0) {
        *buf = '-';
        return (SINT)(1 + k_gtob(buf + 1, (UINT)(0u - (UINT)value), 10));
    }
    return k_gtob(buf, (UINT)value, 10);
}

SINT k_ltob(TEXT *buf, SLONG value)
{
    if (value < 0) {
        *buf = '-';
        // Unsigned negation turns -2147483648 into 2147483648, which SLONG cannot hold.
        return (SINT)(1 + k_gltob(buf + 1, 0u - (ULONG)value, 10));
    }
    return k_gltob(buf, (ULONG)value, 10);
}
