/* k_scmp: compare two texts as unsigned bytes. */
#include "k_buf.h"

SINT k_scmp(const TEXT *l, const TEXT *r)
{
    while (*l && k_uch(*l) == k_uch(*r))
        l++, r++;
    return (SINT)((int)k_uch(*l) - (int)k_uch(*r));
}
