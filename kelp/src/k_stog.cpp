/* k_stog: read an unsigned 16-bit number in a radix. */
#include "k_buf.h"
#include "k_conv.h"
#include "k_err.h"

SINT k_stog(const TEXT **text, UWORD *result, SINT radix)
{
    const TEXT *p = *text;
    unsigned r = (UINT)radix, v = 0, d, c;

    if (r < 2 || r > 36)         /* no digits in such a radix */
        return K_ERR_GENERAL;
    for (;; p++) {
        c = k_uch(*p);
        if (_XTYPE[c] & K_XDIGIT)
            d = c - '0';         /* any decimal digit, whatever the radix */
        else if (r > 10 && (_XTYPE[c] & (K_XUPPER | K_XLOWER)))
            d = _XFOLD[c] - 55u; /* accented letters count as their fold */
        else
            break;
        if (d >= r && !(_XTYPE[c] & K_XDIGIT))
            break;
        if (v > 65535u / r || v * r + d > 65535u)
            return K_ERR_OVERFLOW;
        v = v * r + d;
    }
    if (p == *text)
        return K_ERR_GENERAL;
    *result = (UWORD)v;
    *text = p;
    return 0;
}
