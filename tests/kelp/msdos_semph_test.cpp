/* The semaphores' contract with code at interrupt level: a signal
   handler may signal a semaphore at any moment, also in the middle of the
   program's own signals and waits, and no signal is ever lost or
   counted twice. An interval timer delivers the handler's signals. */
#include <gtest/gtest.h>
#include <signal.h>
#include <string.h>
#include <sys/time.h>
#include "kelp.h"
#include "loc_tmpdir.h"

namespace {

volatile sig_atomic_t fired;
SINT target;

void onAlarm(int)
{
    k_signal(target);
    fired = fired + 1;
}

void startTimer(long usec)
{
    struct sigaction sa;
    memset(&sa, 0, sizeof sa);
    sa.sa_handler = onAlarm;
    sa.sa_flags = SA_RESTART;
    sigaction(SIGALRM, &sa, nullptr);
    struct itimerval it = { { 0, usec }, { 0, usec } };
    setitimer(ITIMER_REAL, &it, nullptr);
}

void stopTimer()
{
    struct itimerval it = {};
    setitimer(ITIMER_REAL, &it, nullptr);
    signal(SIGALRM, SIG_IGN);
}

/* Enough handler signals that many of them land inside the program's own
   updates; the bound on turns only keeps a stalled timer from hanging. */
const int WANTED = 3000;
const long TURNS = 400000000L;

TEST(SemSignal, HandlerSignalsDuringSignalsAndWaitsAreAllCounted)
{
    target = k_semcrt(0);
    startTimer(20);
    long turns = 0;
    while (fired < WANTED && turns++ < TURNS) {
        k_signal(target);
        k_seminc(target, 2);
        k_swait(target);
        k_seminc(target, -2);
    }
    stopTimer();
    ASSERT_GE(fired, WANTED) << "the timer stalled";
    EXPECT_EQ(k_scount(target), fired);
}

/* A wait with nothing posted and no idle handler returns once the
   handler posts a signal. */
TEST(SemSignal, WaitReturnsOnAHandlersSignal)
{
    target = k_semcrt(0);
    startTimer(2000);
    k_swait(target);
    stopTimer();
    EXPECT_GE(fired, 1);
    EXPECT_EQ(k_scount(target), fired - 1);
}

/* Requests on a file while the handler signals the I/O semaphore: each
   returns its own result, and the handler's signals stay counted. */
class SemIo : public LocDir {};

TEST_F(SemIo, RequestsKeepTheirResultsAndTheHandlersSignals)
{
    put("F.DAT", std::string(4096, 'x'));
    void *h = nullptr;
    TEXT name[128] = "F.DAT";
    ASSERT_EQ(k_open(&h, name, K_ACC_UPDATE), 0);
    target = K_IOSEM;
    startTimer(20);
    char buf[64];
    long turns = 0;
    bool ok = true;
    while (fired < WANTED / 3 && turns++ < TURNS / 100 && ok) {
        SLONG off = 0;
        ok = k_seek(h, K_SEEK_START, &off) == 0 && k_read(h, buf, 64) == 64 &&
             k_write(h, buf, 64) == 0 && k_read(h, buf, 8) == 8;
    }
    stopTimer();
    EXPECT_TRUE(ok);
    ASSERT_GE(fired, WANTED / 3) << "the timer stalled";
    EXPECT_EQ(k_iocount(), fired);
    EXPECT_EQ(k_close(h), 0);
}

}
