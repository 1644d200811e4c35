/* The I/O signal and the waits for it: a handler that completes a
   request signals K_IOSEM, the issuer waits until its status word has
   left K_PENDING. */
#include "k_io.h"
#include "k_svec.h"

SINT K_IOSEM;
void *K_LASTSIG;

void k_iosignal(void)
{
    K_LASTSIG = __builtin_return_address(0);
    k_signal(K_IOSEM);
}

/* Take one I/O signal. An armed service vector that claims it as its
   own makes the wait take another. */
void k_iowait(void)
{
    do
        k_swait(K_IOSEM);
    while (svecOffer());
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

void k_ioyield(void)
{
    k_iosignal();
    k_iowait();
}

SINT k_iocount(void)
{
    return k_scount(K_IOSEM);
}
