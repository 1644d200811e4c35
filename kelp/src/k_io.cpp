/* Issuing requests and waiting for their status words. */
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

/* Signals taken while the word stayed pending belonged to other
   requests: they are given back. */
void k_waitstat(SWORD *status)
{
    SINT n = -1;

    do {
        k_iowait();
        n++;
    } while (*(volatile SWORD *)status == K_PENDING);
    if (n)
        k_seminc(K_IOSEM, n);
}
