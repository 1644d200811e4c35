/* Service vectors and the I/O signal they may claim. */
#include "k_io.h"
#include "k_alloc.h"

SINT K_IOSEM;
void *K_LASTSIG;

static K_QUE svecQueue = { &svecQueue, &svecQueue };
static K_SVEC *running;     /* the vector whose fn is being called */

K_SVEC *k_svecadd(SINT (*fn)(void *), void *arg)
{
    K_SVEC *v = (K_SVEC *)k_alloc(sizeof(K_SVEC));

    if (v) {
        v->fn = fn;
        v->arg = arg;
        v->armed = 0;
        k_enque(&v->link, &svecQueue);
    }
    return v;
}

void k_sveccall(K_SVEC *vec, SINT armed)
{
    vec->armed = armed;
}

/* A vector that removes itself from inside its own fn is freed by the
   wait that called it, once fn has returned. */
void k_svecrem(K_SVEC *vec)
{
    if (!vec)
        return;
    vec->fn = nullptr;
    k_deque(&vec->link);
    if (vec != running)
        k_free(vec);
}

void k_iosignal(void)
{
    K_LASTSIG = __builtin_return_address(0);
    k_signal(K_IOSEM);
}

/* Take one I/O signal. An armed vector that answers nonzero claimed it
   as its own, so another is taken. A vector is disarmed while it runs,
   so a wait inside its own fn does not call it again. */
void k_iowait(void)
{
    K_QUE *q;

again:
    k_swait(K_IOSEM);
    for (q = svecQueue.next; q != &svecQueue; q = q->next) {
        K_SVEC *v = (K_SVEC *)q, *outer = running;
        SINT r;

        if (!v->armed)
            continue;
        v->armed = 0;
        running = v;
        r = v->fn(v->arg);
        running = outer;
        if (!v->fn) {               /* removed itself: unlinked already */
            q = v->link.prev;
            k_free(v);
        } else if (r != 2) {
            v->armed = 1;
        }
        if (r != 0)
            goto again;
    }
}

void k_ioyield(void)
{
    k_iosignal();
    k_iowait();
}

SINT k_iocount(void)
{
    return k_scount(K_IOSEM);
}
