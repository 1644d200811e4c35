/* k_stogl: read an unsigned 32-bit number in a radix. */
#include "k_buf.h"
#include "k_conv.h"
#include "k_err.h"

SINT k_stogl(const TEXT **text, ULONG *result, SINT radix)
{
    const TEXT *p = *text;
    unsigned r = (UINT)radix, d, c;
    ULONG v = 0;

    if (r < 2 || r > 36)
        return K_ERR_GENERAL;
    for (;; p++) {
        c = k_uch(*p);
        if (!(_XTYPE[c] & K_XHEX))
            break;
        d = (_XTYPE[c] & K_XDIGIT) ? c - '0' : _XFOLD[c] - 55u;
        if (d >= r) {
            if (v != 0)
                break;
            return K_ERR_GENERAL;           /* a bad digit before any non-zero one */
        }
        if (v > 4294967295u / r || (unsigned long long)v * r + d > 4294967295u)
            return K_ERR_OVERFLOW;
        v = v * r + d;
    }
    /* No digit at all still succeeds, with 0 and the text unmoved. */
    *result = v;
    *text = p;
    return 0;
}
