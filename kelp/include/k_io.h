/* I/O objects, requests, semaphores, idle handlers and service vectors. */
#ifndef K_IO_H
#define K_IO_H

#include "k_types.h"
#include "k_que.h"
#include "k_err.h"

/* Request block: built by the issuing call, valid only while the
   handler runs. */
typedef struct K_IRQ {
    SINT type;          /* request number, K_REQ_... */
    SWORD *status;      /* the caller's status word */
    void *first;        /* first argument of the request */
    void *second;       /* second argument of the request */
} K_IRQ;

typedef SINT (*K_IOHANDLER)(void *obj, K_IRQ *irq);

/* The first fields of every I/O object; the driver's own follow. */
typedef struct K_IOHDR {
    struct K_IOHDR *top;    /* receives the requests issued on this object */
    K_IOHANDLER handler;    /* called with the receiving object */
} K_IOHDR;

/* Status word value of a request that has not completed. */
#define K_PENDING K_ERR_PENDING

/* Request numbers. */
#define K_REQ_READ     1    /* buffer, UWORD* count (in wanted, out moved) */
#define K_REQ_WRITE    2    /* buffer, UWORD* count */
#define K_REQ_CLOSE    3
#define K_REQ_NOP      4
#define K_REQ_HOOK     5    /* the object to put on top */
#define K_REQ_UNHOOK   6
#define K_REQ_FLUSH    9
#define K_REQ_SEEK     10   /* SINT* mode, SLONG* offset */
#define K_REQ_SETSIZE  11   /* SLONG* size */

/* Idle handler: run while a semaphore wait finds no signal. */
typedef struct K_IDLER {
    K_QUE link;
    void (*fn)(void);
} K_IDLER;

/* Service vector: offered every I/O signal while armed. Its fn answers
   one of K_SVEC_*. */
constexpr SINT K_SVEC_NOTMINE = 0;  /* not mine: offered to the next vector */
constexpr SINT K_SVEC_TAKEN   = 1;  /* consumed; the vector stays armed */
constexpr SINT K_SVEC_DONE    = 2;  /* consumed; the vector is disarmed */
typedef struct K_SVEC {
    K_QUE link;
    SINT (*fn)(void *arg);
    void *arg;
    SINT armed;
} K_SVEC;

extern SINT K_IOSEM;        /* the I/O semaphore, created by k_inst */
extern void *K_LASTSIG;     /* return address of the last k_iosignal caller */

/* Semaphores: four counting slots, handles 0 to 3. */
SINT k_semcrt(SINT initial);
void k_semdel(UINT sem);
void k_seminc(SINT sem, SINT n);
void k_signal(SINT sem);
void k_swait(SINT sem);
SINT k_scount(SINT sem);

/* Idle handlers. */
void kidler(K_IDLER *rec, void (*fn)(void));
void runIdlers(void);

/* Interrupt masking: the previous state is reported in bit 0x200. */
void k_disabl(SWORD *saved);
void k_restor(SINT saved);

/* Signalling and service vectors. */
void k_iosignal(void);
void k_iowait(void);
void k_ioyield(void);
SINT k_iocount(void);
K_SVEC *k_svecadd(SINT (*fn)(void *), void *arg);
void k_sveccall(K_SVEC *vec, SINT armed);
void k_svecrem(K_SVEC *vec);

/* I/O objects and requests. A request carries at most two arguments;
   those a request does not use may be left out. */
SINT k_ioalloc(void **handle, UINT size, K_IOHANDLER handler);
SINT k_ioa(void *h, SINT type, SWORD *status, void *first = nullptr, void *second = nullptr);
void k_ioc(void *h, SINT type, SWORD *status, void *first = nullptr, void *second = nullptr);
SINT k_iow(void *h, SINT type, void *first = nullptr, void *second = nullptr);
SINT k_iof(void *h, SINT type, SWORD *status = nullptr, void *first = nullptr, void *second = nullptr);
void k_waitstat(SWORD *status);
SINT k_ioroot(void *obj, K_IRQ *irq);
SINT k_closed(void *obj, K_IRQ *irq);

#endif
