/* The allocator's port to the host's process heap. */
#include "k_hostheap.h"
#include "dos_heap.h"

void *hostHeapAlloc(UINT size) { return dos_halloc(size); }
void hostHeapFree(void *cell) { dos_hfree(cell); }
void *hostHeapResize(void *cell, UINT size) { return dos_hrealloc(cell, size); }
ULONG hostHeapLength(const void *cell) { return (ULONG)dos_hsize(cell); }
ULONG hostHeapSpace(void) { return dos_hspace(); }

/* A heap that holds no block at all is not intact. */
SINT hostHeapCheck(void **where) { return dos_hcheck(where) == DOS_HEAPOK; }

SINT hostHeapWalk(K_HEAPBLK *b)
{
    DOS_HEAPWALK w;
    int rc;

    w.entry = b->entry;
    w.size = 0;
    w.used = 0;
    rc = dos_hwalk(&w);
    b->entry = w.entry;
    if (rc == DOS_HEAPEND)
        return K_HWALK_END;
    if (rc != DOS_HEAPOK)
        return K_HWALK_BAD;
    b->size = w.size;
    b->used = (SINT)(w.used != 0);
    return K_HWALK_NEXT;
}
