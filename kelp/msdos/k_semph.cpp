/* The semaphore table: four counting semaphores, handles 0 to 3. */
#include "k_io.h"
#include "k_err.h"
#include "k_alloc.h"

#define FREE_SLOT (-32768)
#define NSEM 4

static SINT semTable[NSEM] = { FREE_SLOT, FREE_SLOT, FREE_SLOT, FREE_SLOT };

static SINT *slot(UINT sem)
{
    if (sem >= NSEM || semTable[sem] == FREE_SLOT)
        k_panic(0x8006);
    return &semTable[sem];
}

SINT k_semcrt(SINT initial)
{
    SINT i;

    if (initial < 0)
        k_panic(0x8007);
    for (i = 0; i < NSEM; i++)
        if (semTable[i] == FREE_SLOT) {
            semTable[i] = initial;
            return i;
        }
    return -1;
}

void k_semdel(UINT sem)
{
    *slot(sem) = FREE_SLOT;
}

void k_seminc(SINT sem, SINT n)
{
    SINT *c = slot((UINT)sem);
    SWORD flags;

    k_disabl(&flags);
    *c = (SINT)(*c + n);
    k_restor(flags);
}

void k_signal(SINT sem)
{
    k_seminc(sem, 1);
}

SINT k_scount(SINT sem)
{
    return *slot((UINT)sem);
}

/* A wait that finds no signal polls the idle handlers; only they, a
   service vector or a signal handler can post what it waits for. */
void k_swait(SINT sem)
{
    volatile SINT *c = slot((UINT)sem);

    k_seminc(sem, -1);
    if (*c >= 0)
        return;
    if (ALLCHK)
        k_allchk(-1);
    while (*c < 0)
        runIdlers();
}
