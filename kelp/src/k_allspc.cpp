/* Where the heap began and how much it held at start-up. */
#include "k_alloc.h"

ULONG k_allspace(void **base)
{
    *base = _HBASE;
    return _HSIZE;
}

ULONG k_allspc(void **base)
{
    return k_allspace(base);
}
