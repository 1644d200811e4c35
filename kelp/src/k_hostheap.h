/* What the allocator needs of the host's process heap. Private to the
   library: only the allocator calls these, and the port implements them
   (kelp/msdos/k_heap.cpp). */
#ifndef K_HOSTHEAP_H
#define K_HOSTHEAP_H

#include "k_types.h"

/* One step of a walk: start with entry null. */
typedef struct K_HEAPBLK {
    void *entry;       /* the block's cell; where the walk stopped on damage */
    ULONG size;        /* bytes, header included */
    SINT used;
} K_HEAPBLK;

enum { K_HWALK_NEXT = 0, K_HWALK_END = 1, K_HWALK_BAD = -1 };

void *hostHeapAlloc(UINT size);             /* null when no room */
void hostHeapFree(void *cell);
void *hostHeapResize(void *cell, UINT size);/* null, cell as it was, when no room */
ULONG hostHeapLength(const void *cell);     /* usable length from the header */
SINT hostHeapCheck(void **where);           /* 1 when intact; else where = the damage, or null */
SINT hostHeapWalk(K_HEAPBLK *b);            /* K_HWALK_NEXT, _END or _BAD */
ULONG hostHeapSpace(void);                  /* free bytes */

#endif
