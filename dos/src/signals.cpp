/* Interruptions: the signals that ask a process to end (SIGINT, SIGTERM,
   SIGHUP, SIGQUIT, the user's SIGUSR1 and SIGUSR2, the timers' SIGALRM,
   SIGVTALRM and SIGPROF, the CPU limit's SIGXCPU) end the process at
   once, as by default, until the program asks for them to be noted; then
   the first is kept and the program ends at its next safe point, and by
   that signal. One ignored at start stays ignored. SIGXFSZ is ignored: a
   write past the file size limit returns short and is reported like any
   failed write. The signals of a fault (SIGSEGV, SIGBUS, SIGFPE, SIGILL,
   SIGTRAP, SIGSYS, SIGABRT) keep their default: the process ends at
   once. A signal that ends the process at once writes out the buffers
   first (buffers.cpp); while they change it waits for them. */
#include "dos_sig.h"
#include "dos_files.h"

#include <signal.h>
#include <string.h>

static const int watched[] = {SIGHUP,  SIGINT,  SIGQUIT,   SIGTERM, SIGUSR1,
                              SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF, SIGXCPU};
static volatile sig_atomic_t catching, noted, holds, held;

/* Ends the process by sig, what is pending in the buffers written. */
static void endBy(int sig)
{
    dos_buf_dying();
    signal(sig, SIG_DFL);
    raise(sig);          /* in the handler: delivered when it returns */
}

static void onSignal(int sig)
{
    if (!catching) {
        if (holds) {
            if (!held)
                held = sig;  /* acted on at the release */
            return;
        }
        endBy(sig);
        return;
    }
    if (!noted)
        noted = sig;
}

void dos_sig_hold(void)
{
    holds = holds + 1;
}

void dos_sig_release(void)
{
    holds = holds - 1;
    if (holds == 0 && held)
        endBy(held);
}

extern "C" void dos_sig_start(void)
{
    struct sigaction sa, old;

    memset(&sa, 0, sizeof sa);
    sa.sa_handler = onSignal;
    sa.sa_flags = SA_RESTART;
    sigemptyset(&sa.sa_mask);
    for (int s : watched)
        sigaddset(&sa.sa_mask, s);
    /* Each handler is set in one call, and one found ignored is given
       back its disposition; meanwhile the signals wait (a signal set to
       be ignored while it waits is dropped). */
    sigset_t before;
    int masked = sigprocmask(SIG_BLOCK, &sa.sa_mask, &before) == 0;
    for (int s : watched) {
        if (!masked) {
            if (sigaction(s, nullptr, &old) == 0 && old.sa_handler != SIG_IGN)
                sigaction(s, &sa, nullptr);
        } else if (sigaction(s, &sa, &old) == 0 && old.sa_handler == SIG_IGN) {
            sigaction(s, &old, nullptr);
        }
    }
    if (masked)
        sigprocmask(SIG_SETMASK, &before, nullptr);
    signal(SIGXFSZ, SIG_IGN);
}

extern "C" void dos_sig_catch(void)
{
    catching = 1;
}

extern "C" int dos_sig_noted(void)
{
    return noted;
}

extern "C" void dos_sig_end(void)
{
    int sig = noted;
    sigset_t s;

    if (!sig)
        return;
    signal(sig, SIG_DFL);
    sigemptyset(&s);
    sigaddset(&s, sig);
    sigprocmask(SIG_UNBLOCK, &s, nullptr);
    raise(sig);
}
