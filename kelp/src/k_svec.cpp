/* Service vectors: handlers offered every I/O signal while armed. */
#include "k_io.h"
#include "k_alloc.h"
#include "k_svec.h"

static K_QUE svecQueue = K_QUEINIT(svecQueue);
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

/* A vector is disarmed while it runs, so a wait inside its own fn does
   not call it again. */
SINT svecOffer(void)
{
    K_QUE *q;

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
        } else if (r != K_SVEC_DONE) {
            v->armed = 1;
        }
        if (r != K_SVEC_NOTMINE)
            return 1;
    }
    return 0;
}
