/* Idle handlers: run while a semaphore wait finds no signal. */
#include "k_io.h"

static K_QUE idlerQueue = K_QUEINIT(idlerQueue);

void kidler(K_IDLER *rec, void (*fn)(void))
{
    rec->fn = fn;
    k_enque(&rec->link, &idlerQueue);
}

void runIdlers(void)
{
    K_QUE *q;

    for (q = idlerQueue.next; q != &idlerQueue; q = q->next)
        ((K_IDLER *)q)->fn();
}
