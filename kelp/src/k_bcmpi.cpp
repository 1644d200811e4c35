/* k_bcmpi: compare two counted texts by their fold-table values. */
#include "k_buf.h"

SINT k_bcmpi(const TEXT *l, SINT ln, const TEXT *r, SINT rn)
{
    SINT n = ln < rn ? ln : rn;

    for (SINT i = 0; i < n; i++) {
        int a = _XFOLD[k_uch(l[i])], b = _XFOLD[k_uch(r[i])];
        if (a != b)
            return (SINT)(a - b);
    }
    return (SINT)(ln - rn);
}
