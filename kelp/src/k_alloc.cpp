/* The allocator: cells of the host heap, their usable length, and the
   record of where the heap began. */
#include "k_alloc.h"
#include "k_hostheap.h"

SWORD HEAPSTAT;
void *BAD_HEAP;
UWORD ALLCHK;
void *_HBASE;
ULONG _HSIZE;

void k_ainit(void)
{
    _HSIZE = hostHeapSpace();
    _HBASE = hostHeapAlloc(2);
    hostHeapFree(_HBASE);
}

void *k_alloc(UINT size)
{
    return size ? hostHeapAlloc(size) : nullptr;
}

void k_free(void *cell)
{
    hostHeapFree(cell);
}

void *k_realloc(void *cell, UINT size)
{
    return cell ? hostHeapResize(cell, size) : k_alloc(size);
}

/* Lengths are 16-bit: a cell above 65535 bytes reports its low 16 bits. */
UINT k_alen(const void *cell)
{
    return (UINT)hostHeapLength(cell);
}
