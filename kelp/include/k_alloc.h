/* The memory allocator. */
#ifndef K_ALLOC_H
#define K_ALLOC_H

#include "k_types.h"

/* Left by a heap-failure panic for inspection: the status describing the
   failure and the address where it was found (null when none). */
extern SWORD HEAPSTAT;
extern void *BAD_HEAP;

/* When not 0, a semaphore wait that has to block first checks the heap
   (k_allchk with -1). */
extern UWORD ALLCHK;

/* The first cell the heap handed out at start-up, and the free heap
   space in bytes before the library allocated anything. */
extern void *_HBASE;
extern ULONG _HSIZE;

/* One block of a heap walk: the caller's argument, non-zero for a cell in
   use, and the block's size in bytes (its header included). */
typedef void (*K_ALLWALK)(void *arg, SINT used, UINT size);

void k_ainit(void);                      /* start-up: _HSIZE and _HBASE */

/* A cell of at least size bytes, or null when there is no room or size
   is 0. */
void *k_alloc(UINT size);
void k_free(void *cell);                 /* null: nothing */

/* The cell resized to size bytes (it may move; the content up to the
   smaller length stays), or null with the old cell as it was when there
   is no room. A null cell is allocated anew; size 0 leaves the smallest
   cell. */
void *k_realloc(void *cell, UINT size);

UINT k_alen(const void *cell);           /* usable length */

/* Opens a gap of change bytes at offset (change > 0) or removes -change
   bytes there (change < 0), resizing the cell; an offset beyond the
   usable length acts at its end. Returns the resized cell or null.
   Removing more than the cell holds panics with K_PANIC_SHRINK. */
void *k_adjust(void *cell, UINT offset, SINT change);

/* Calls fn for every heap block in heap order; panics (K_PANIC_HEAP) when the
   heap is damaged. */
void k_allwalk(K_ALLWALK fn, void *arg);
SINT k_allcnt(void);                     /* cells in use */

/* Returns only if the heap is sound; otherwise panics K_PANIC_HEAP with
   HEAPSTAT = status. */
void k_allchk(SINT status);

/* Store _HBASE at *base and return _HSIZE. */
ULONG k_allspace(void **base);
ULONG k_allspc(void **base);

#endif
