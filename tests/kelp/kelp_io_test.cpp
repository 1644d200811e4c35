/* I/O requests, the semaphore table, idle handlers, service vectors and
   interrupt masking. */
#include <gtest/gtest.h>
#include <signal.h>
#include <string.h>
#include <unistd.h>
#include "kelp.h"

/* A panic's line goes to standard output; the death test reads standard
   error, so the child sends one to the other. */
#define EXPECT_PANIC(stmt, line) \
    EXPECT_EXIT({ dup2(2, 1); stmt; exit(0); }, testing::ExitedWithCode(3), line)

TEST(Semaphores, SlotsAreTakenLowestFirst)
{
    EXPECT_EQ(k_semcrt(0), 0);
    EXPECT_EQ(k_semcrt(5), 1);
    EXPECT_EQ(k_semcrt(0), 2);
    EXPECT_EQ(k_semcrt(0), 3);
    EXPECT_EQ(k_semcrt(0), -1);
    EXPECT_EQ(k_scount(1), 5);
    k_semdel(1);
    EXPECT_EQ(k_semcrt(2), 1);
    EXPECT_EQ(k_scount(1), 2);
    k_swait(1);                         /* a count of 2 returns at once */
    EXPECT_EQ(k_scount(1), 1);
    k_signal(1);
    k_seminc(1, -3);
    EXPECT_EQ(k_scount(1), -1);         /* one wait outstanding */
}

TEST(Semaphores, BadHandlesAndCountsPanic)
{
    EXPECT_PANIC(k_semcrt(-1), "FACILITY=20H FUNCTION=007H");
    EXPECT_PANIC(k_semdel(4), "FACILITY=20H FUNCTION=006H");
    EXPECT_PANIC(k_scount(0), "FACILITY=20H FUNCTION=006H");     /* free slot */
    EXPECT_PANIC(k_signal(-1), "FACILITY=20H FUNCTION=006H");
    EXPECT_PANIC({ k_semdel(k_semcrt(0)); k_swait(0); }, "FACILITY=20H FUNCTION=006H");
}

static SINT idleSem;
static int idleRuns;
static void idleOne(void) { idleRuns++; }
static void idleTwo(void)
{
    if (++idleRuns >= 6)
        k_signal(idleSem);
}

TEST(Semaphores, WaitWithoutSignalRunsIdlersUntilOneIsPosted)
{
    static K_IDLER a, b;
    idleSem = k_semcrt(0);
    kidler(&a, idleOne);
    kidler(&b, idleTwo);
    k_swait(idleSem);
    EXPECT_EQ(idleRuns, 6);             /* three rounds of both, in order */
    EXPECT_EQ(k_scount(idleSem), 0);
}

/* With the heap-check switch on, a wait that has to idle checks the heap
   first; one that finds its signal does not. */
static void waitOnDamagedHeap(bool posted)
{
    idleSem = k_semcrt(0);
    static K_IDLER idle;
    kidler(&idle, idleTwo);
    UBYTE *cell = (UBYTE *)k_alloc(20);
    memset(cell - 4, 0x77, 4);          /* the cell's header */
    ALLCHK = 1;
    if (posted)
        k_signal(idleSem);
    k_swait(idleSem);
    exit(0);
}

TEST(Semaphores, BlockingWaitChecksTheHeapWhenAsked)
{
    EXPECT_PANIC(waitOnDamagedHeap(false), "FACILITY=21H FUNCTION=010H");
    EXPECT_EXIT(waitOnDamagedHeap(true), testing::ExitedWithCode(0), "");
}

/* A driver object: reads report half the count asked for; everything
   else goes to the root handler. */
struct Obj {
    K_IOHDR hdr;
    int requests;
};

static SINT driver(void *obj, K_IRQ *irq)
{
    ((Obj *)obj)->requests++;
    if (irq->type != K_REQ_READ)
        return k_ioroot(obj, irq);
    *(UWORD *)irq->second /= 2;
    *irq->status = 0;
    k_iosignal();
    return 0;
}

/* A layer that passes every request to the object beneath it. */
static int layerRequests;
static SINT layer(void *obj, K_IRQ *irq)
{
    K_IOHDR *below = ((K_IOHDR *)obj)->top;
    layerRequests++;
    return below->handler(below, irq);
}

class Requests : public testing::Test {
protected:
    void *h = nullptr;
    void SetUp() override
    {
        K_IOSEM = k_semcrt(0);
        ASSERT_EQ(k_ioalloc(&h, sizeof(Obj), driver), 0);
    }
    Obj *obj() { return (Obj *)h; }
};

TEST_F(Requests, NewObjectIsZeroedAndPointsToItself)
{
    EXPECT_EQ(obj()->hdr.top, &obj()->hdr);
    EXPECT_EQ(obj()->hdr.handler, driver);
    EXPECT_EQ(obj()->requests, 0);
    void *keep = h;
    EXPECT_EQ(k_ioalloc(&h, 2, driver), -2);   /* smaller than the header */
    EXPECT_EQ(h, keep);
}

TEST_F(Requests, CompletedRequestLeavesTheSemaphoreBalanced)
{
    UWORD count = 100;
    TEXT buf[4];
    EXPECT_EQ(k_iow(h, K_REQ_READ, buf, &count), 0);
    EXPECT_EQ(count, 50);
    EXPECT_EQ(k_iocount(), 0);
    EXPECT_EQ(k_iow(h, K_REQ_NOP), 0);
    EXPECT_EQ(k_iocount(), 0);
    EXPECT_EQ(k_read(h, buf, 8), 4);
    EXPECT_EQ(k_iocount(), 0);
}

TEST_F(Requests, RefusedRequestsComeBackThroughTheStatusWord)
{
    static const SINT refused[] = { K_REQ_WRITE, 7, 8, K_REQ_FLUSH, K_REQ_SEEK, K_REQ_SETSIZE, 12, 200 };
    for (SINT type : refused) {
        EXPECT_EQ(k_iow(h, type), -45) << type;
        EXPECT_EQ(k_iocount(), 0) << type;
    }
    /* k_ioa reports the refusal itself and leaves the word alone */
    SWORD status = 1;
    EXPECT_EQ(k_ioa(h, 7, &status), -45);
    EXPECT_EQ(status, 1);
    EXPECT_EQ(k_iocount(), 0);
    /* k_ioc stores it and posts the signal */
    k_ioc(h, 7, &status);
    EXPECT_EQ(status, -45);
    EXPECT_EQ(k_iocount(), 1);
    EXPECT_EQ(k_iof(h, 8, &status), -45);
}

TEST_F(Requests, AcceptedRequestIsWaitedForLater)
{
    SWORD status = K_PENDING;
    UWORD count = 10;
    EXPECT_EQ(k_ioa(h, K_REQ_READ, &status, nullptr, &count), 0);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(k_iocount(), 1);
    k_waitstat(&status);
    EXPECT_EQ(k_iocount(), 0);
}

TEST_F(Requests, UnrelatedSignalStaysCounted)
{
    UWORD count = 2;
    k_iosignal();
    EXPECT_EQ(k_iow(h, K_REQ_READ, nullptr, &count), 0);
    EXPECT_EQ(count, 1);
    EXPECT_EQ(k_iocount(), 1);
    EXPECT_EQ(k_iow(h, 7), -45);
    EXPECT_EQ(k_iocount(), 1);
}

/* k_iosignal keeps the address its caller returns to. */
__attribute__((noinline)) static void *signalHere(void)
{
    k_iosignal();
    return K_LASTSIG;
}

TEST_F(Requests, LastSignalNamesItsCaller)
{
    void *one = signalHere(), *two = signalHere();
    const char *start = (const char *)(void *)&signalHere;
    EXPECT_EQ(one, two);
    EXPECT_GT((const char *)one, start);
    EXPECT_LT((const char *)one, start + 4096);
    k_iosignal();
    EXPECT_NE(K_LASTSIG, one);
    EXPECT_EQ(k_iocount(), 3);
}

/* A request that completes later, from an idle handler: the wait runs
   the idlers, and signals it consumed for others are given back. */
static SWORD *lateStatus;
static SINT lateDriver(void *, K_IRQ *irq)
{
    lateStatus = irq->status;
    *irq->status = K_PENDING;
    return 0;
}
static void completeLate(void)
{
    if (lateStatus && *lateStatus == K_PENDING) {
        *lateStatus = -35;
        k_iosignal();
    }
}

TEST_F(Requests, LateCompletionGivesBackOtherSignals)
{
    static K_IDLER idle;
    void *late;
    ASSERT_EQ(k_ioalloc(&late, sizeof(K_IOHDR), lateDriver), 0);
    kidler(&idle, completeLate);
    EXPECT_EQ(k_iow(late, K_REQ_READ), -35);
    EXPECT_EQ(k_iocount(), 0);
    lateStatus = nullptr;
    k_iosignal();
    k_iosignal();
    EXPECT_EQ(k_iow(late, K_REQ_READ), -35);
    EXPECT_EQ(k_iocount(), 2);
    k_free(late);
}

TEST_F(Requests, HookedLayerSeesEveryRequestUntilUnhooked)
{
    Obj top{};
    top.hdr.top = &top.hdr;
    top.hdr.handler = layer;
    UWORD count = 8;
    EXPECT_EQ(k_iow(h, K_REQ_HOOK, &top), 0);
    EXPECT_EQ(obj()->hdr.top, &top.hdr);
    EXPECT_EQ(top.hdr.top, &obj()->hdr);
    EXPECT_EQ(k_iow(h, K_REQ_READ, nullptr, &count), 0);
    EXPECT_EQ(count, 4);
    EXPECT_EQ(layerRequests, 1);
    EXPECT_EQ(k_iow(h, K_REQ_UNHOOK), 0);  /* through the layer to the base */
    EXPECT_EQ(layerRequests, 2);
    EXPECT_EQ(obj()->hdr.top, &obj()->hdr);
    EXPECT_EQ(k_iow(h, K_REQ_NOP), 0);
    EXPECT_EQ(layerRequests, 2);
    EXPECT_EQ(k_iocount(), 0);
}

TEST_F(Requests, CloseFreesTheObject)
{
    EXPECT_EQ(k_close(h), 0);           /* the sanitizer build checks the free */
    EXPECT_EQ(k_iocount(), 0);
    EXPECT_EQ(k_close(nullptr), 0);
}

TEST_F(Requests, InternalFaultsPanic)
{
    K_IOHDR closed = { &closed, k_closed };
    EXPECT_PANIC(k_iow(&closed, K_REQ_READ), "FACILITY=21H FUNCTION=028H");
    EXPECT_PANIC(k_iow(h, 0), "FACILITY=21H FUNCTION=029H");
}

/* Service vectors answer 0 (not mine), 1 (consumed, stay armed) or
   2 (consumed, disarm). */
static int vecCalls;
static SINT vecAnswers[8];
static SINT vector(void *arg)
{
    EXPECT_EQ(arg, (void *)&vecCalls);
    return vecAnswers[vecCalls++];
}

TEST_F(Requests, ServiceVectorsClaimSignals)
{
    K_SVEC *v = k_svecadd(vector, &vecCalls);
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->armed, 0);
    k_ioyield();                        /* disarmed at first: not called */
    EXPECT_EQ(vecCalls, 0);
    EXPECT_EQ(k_iocount(), 0);

    /* 1 claims a signal and stays armed; 0 lets the wait return */
    k_sveccall(v, 1);
    vecAnswers[0] = 1;
    vecAnswers[1] = 0;
    k_iosignal();
    k_iosignal();
    k_iowait();
    EXPECT_EQ(vecCalls, 2);
    EXPECT_EQ(v->armed, 1);
    EXPECT_EQ(k_iocount(), 0);

    /* 2 claims it and disarms: called once, then no more */
    vecCalls = 0;
    vecAnswers[0] = 2;
    k_iosignal();
    k_iosignal();
    k_iowait();
    EXPECT_EQ(vecCalls, 1);
    EXPECT_EQ(v->armed, 0);
    k_ioyield();
    EXPECT_EQ(vecCalls, 1);

    /* requests stay balanced with an armed vector that says "not mine" */
    k_sveccall(v, 1);
    vecCalls = 0;
    vecAnswers[0] = 0;
    UWORD count = 2;
    EXPECT_EQ(k_iow(h, K_REQ_READ, nullptr, &count), 0);
    EXPECT_EQ(vecCalls, 1);
    EXPECT_EQ(k_iocount(), 0);

    k_svecrem(nullptr);
    k_svecrem(v);
    k_ioyield();
    EXPECT_EQ(vecCalls, 1);
}

/* A vector may remove itself, or a neighbour, from inside its own fn. */
static K_SVEC *selfVec, *otherVec;
static int selfCalls, otherCalls;
static SINT removesItself(void *)
{
    selfCalls++;
    k_svecrem(selfVec);
    /* whatever takes the memory next must not disturb the walk */
    memset(k_alloc(sizeof(K_SVEC)), 0xA5, sizeof(K_SVEC));
    return 0;
}
static SINT removesOther(void *)
{
    otherCalls++;
    k_svecrem(otherVec);
    otherVec = nullptr;
    return 0;
}

TEST_F(Requests, VectorsRemovedDuringTheWalk)
{
    selfVec = k_svecadd(removesItself, nullptr);
    K_SVEC *remover = k_svecadd(removesOther, nullptr);
    otherVec = k_svecadd(removesItself, nullptr);   /* never runs */
    k_sveccall(selfVec, 1);
    k_sveccall(remover, 1);
    k_sveccall(otherVec, 1);
    k_ioyield();
    EXPECT_EQ(selfCalls, 1);
    EXPECT_EQ(otherCalls, 1);
    EXPECT_EQ(k_iocount(), 0);
    k_ioyield();                        /* only the remover is left */
    EXPECT_EQ(selfCalls, 1);
    EXPECT_EQ(otherCalls, 2);
    k_svecrem(remover);
}

static volatile sig_atomic_t caught;
static void onUsr1(int) { caught++; k_signal(0); }

static bool blocked(int sig)
{
    sigset_t cur;
    sigprocmask(SIG_BLOCK, nullptr, &cur);
    return sigismember(&cur, sig) == 1;
}

TEST(Masking, DisableHoldsSignalsAndRestoreKeepsTheProgramsMask)
{
    sigset_t usr2;
    sigemptyset(&usr2);
    sigaddset(&usr2, SIGUSR2);
    sigprocmask(SIG_BLOCK, &usr2, nullptr);
    signal(SIGUSR1, onUsr1);
    ASSERT_EQ(k_semcrt(0), 0);

    SWORD outer = 0, inner = 0;
    k_disabl(&outer);
    EXPECT_EQ(outer & 0x200, 0x200);
    raise(SIGUSR1);
    EXPECT_EQ(caught, 0);               /* held while disabled */
    k_disabl(&inner);
    EXPECT_EQ(inner & 0x200, 0);        /* already disabled */
    k_restor(inner);
    EXPECT_EQ(caught, 0);
    EXPECT_TRUE(blocked(SIGUSR1));
    k_restor(outer);
    EXPECT_EQ(caught, 1);               /* delivered on restore; it signalled */
    EXPECT_EQ(k_scount(0), 1);
    EXPECT_FALSE(blocked(SIGUSR1));
    EXPECT_TRUE(blocked(SIGUSR2));
}

/* Take every cell the heap has, largest first, so that even the
   smallest request fails. */
static void exhaustHeap(void)
{
    for (UINT size = 60000; size >= 1; size /= 2)
        while (k_alloc(size))
            ;
}

TEST(Memory, ObjectsAndVectorsWithoutMemory)
{
    void *h = &h;
    exhaustHeap();
    EXPECT_EQ(k_ioalloc(&h, sizeof(K_IOHDR), k_ioroot), -10);
    EXPECT_EQ(h, &h);
    EXPECT_EQ(k_svecadd(nullptr, nullptr), nullptr);
    TEXT name[128] = "X";
    EXPECT_EQ(k_open(&h, name, K_FMT_FSYSLIST), -10);
    EXPECT_EQ(h, &h);
}
