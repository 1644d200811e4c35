/* Issuing requests: the handler of the object on top is called; k_iow
   then waits for the status word (k_iowait.cpp). */
#include "k_io.h"

static SINT issue(void *h, SINT type, SWORD *status, void *first, void *second)
{
    K_IOHDR *obj = ((K_IOHDR *)h)->top;
    K_IRQ irq;

    irq.type = type;
    irq.status = status;
    irq.first = first;
    irq.second = second;
    return obj->handler(obj, &irq);
}

SINT k_ioa(void *h, SINT type, SWORD *status, void *first, void *second)
{
    return issue(h, type, status, first, second);
}

SINT k_iof(void *h, SINT type, SWORD *status, void *first, void *second)
{
    return issue(h, type, status, first, second);
}

void k_ioc(void *h, SINT type, SWORD *status, void *first, void *second)
{
    SINT r = issue(h, type, status, first, second);

    if (r != 0) {
        *status = r;
        k_iosignal();
    }
}

SINT k_iow(void *h, SINT type, void *first, void *second)
{
    SWORD status = K_PENDING;

    k_ioc(h, type, &status, first, second);
    k_waitstat(&status);
    return status;
}
