/* The semaphore table: four counting semaphores, handles 0 to 3.
   Every count changes by one atomic read-modify-write, which a signal
   handler interrupting it can neither split nor lose; the counts are
   lock-free, so a handler may signal while the program itself is in the
   middle of a signal or a wait, and no change masks anything. */
#include <atomic>
#include "k_io.h"
#include "k_err.h"
#include "k_alloc.h"

#define FREE_SLOT (-32768)
#define NSEM 4

typedef std::atomic<SINT> Count;
static_assert(Count::is_always_lock_free, "semaphore counts must be lock-free for signal handlers");

static Count semTable[NSEM] = { {FREE_SLOT}, {FREE_SLOT}, {FREE_SLOT}, {FREE_SLOT} };

static Count *slot(UINT sem)
{
    if (sem >= NSEM || semTable[sem].load(std::memory_order_relaxed) == FREE_SLOT)
        k_panic(K_PANIC_NOSEM);
    return &semTable[sem];
}

SINT k_semcrt(SINT initial)
{
    SINT i;

    if (initial < 0)
        k_panic(K_PANIC_SEMCOUNT);
    for (i = 0; i < NSEM; i++) {
        SINT free = FREE_SLOT;
        if (semTable[i].compare_exchange_strong(free, initial))
            return i;
    }
    return K_ERR_GENERAL;
}

void k_semdel(UINT sem)
{
    slot(sem)->store(FREE_SLOT);
}

/* The count after adding n. */
static SINT add(Count *c, SINT n)
{
    return (SINT)(c->fetch_add(n) + n);
}

void k_seminc(SINT sem, SINT n)
{
    add(slot((UINT)sem), n);
}

void k_signal(SINT sem)
{
    add(slot((UINT)sem), 1);
}

SINT k_scount(SINT sem)
{
    return slot((UINT)sem)->load();
}

/* A wait that finds no signal polls the idle handlers; only they, a
   service vector or a signal handler can post what it waits for. */
void k_swait(SINT sem)
{
    Count *c = slot((UINT)sem);

    if (add(c, -1) >= 0)
        return;
    if (ALLCHK)
        k_allchk(-1);
    while (c->load() < 0)
        runIdlers();
}
