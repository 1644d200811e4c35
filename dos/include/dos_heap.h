/* The process heap of the host run time.

   Cells come from one fixed arena in 16-byte units. Every block starts
   with a 4-byte header (its unit count and a seal that also tells whether
   it is in use), and the cell follows the header, so a cell of n units
   holds n * 16 - 4 bytes; a request of size bytes takes (size + 19) / 16
   units. Cells are aligned to 16 bytes. */
#ifndef DOS_HEAP_H
#define DOS_HEAP_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Results of dos_hcheck and dos_hwalk. */
enum {
    DOS_HEAPOK = 0,  /* check: intact; walk: entry is the next block */
    DOS_HEAPEMPTY,   /* nothing has been allocated yet: no block at all */
    DOS_HEAPEND,     /* walk: the last block was passed */
    DOS_HEAPBADNODE, /* a damaged block header; walk: entry is where */
    DOS_HEAPBADPTR   /* walk: entry is not a block of the heap */
};

/* One step of a walk. Start with entry null; each call moves to the next
   block. size is the whole block in bytes (units * 16, header included). */
typedef struct DOS_HEAPWALK {
    void *entry;
    uint32_t size;
    int used;
} DOS_HEAPWALK;

void *dos_halloc(size_t size);              /* null when no room */
void dos_hfree(void *cell);                 /* null or a foreign pointer: nothing */
void *dos_hrealloc(void *cell, size_t size);/* null and the cell as it was when no room */
size_t dos_hsize(const void *cell);         /* usable length, 0 if not a cell */
int dos_hcheck(void **where);               /* where: the damaged block's cell, or null */
int dos_hwalk(DOS_HEAPWALK *w);
uint32_t dos_hspace(void);                  /* bytes in free blocks, headers included */

#ifdef __cplusplus
}
#endif

#endif
