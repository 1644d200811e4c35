/* Heap check and walk: a damaged heap stops the process. */
#include "k_alloc.h"
#include "k_err.h"
#include "k_hostheap.h"

[[noreturn]] static void heapFailure(SWORD status, void *where)
{
    HEAPSTAT = status;
    BAD_HEAP = where;
    k_panic(K_PANIC_HEAP);
}

/* The check names the damaged block when it found one (a heap without
   blocks has none to name). */
void k_allchk(SINT status)
{
    void *where;
    if (!hostHeapCheck(&where))
        heapFailure(status, where);
}

void k_allwalk(K_ALLWALK fn, void *arg)
{
    K_HEAPBLK b;
    void *where;
    SINT rc;

    if (!hostHeapCheck(&where))
        heapFailure(-1, where);
    b.entry = nullptr;
    while ((rc = hostHeapWalk(&b)) == K_HWALK_NEXT)
        fn(arg, b.used, (UINT)b.size);
    if (rc != K_HWALK_END)
        heapFailure(1, b.entry);
}

static void countUsedCell(void *arg, SINT used, UINT)
{
    if (used)
        ++*(SINT *)arg;
}

SINT k_allcnt(void)
{
    SINT n = 0;
    k_allwalk(countUsedCell, &n);
    return n;
}
