/* k_scmpi: compare two texts by their fold-table values. */
#include "k_buf.h"

SINT k_scmpi(const TEXT *l, const TEXT *r)
{
    int a, b;

    for (;; l++, r++) {
        a = _XFOLD[k_uch(*l)];
        b = _XFOLD[k_uch(*r)];
        if (a != b || a == 0)   /* only zero folds to zero */
            break;
    }
    return (SINT)(a - b);
}
