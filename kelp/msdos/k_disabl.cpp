/* Interrupt masking. The signal mask stands in for the processor's
   interrupt flag: disabling blocks every signal, so a signal handler
   that signals a semaphore never meets a count half updated. */
#include <signal.h>
#include "k_io.h"

#define IFLAG 0x200

static sigset_t enabledMask;    /* the mask in force before the outermost disable */
static sigset_t blockable;      /* what blocking everything gives: the same all run long */
static int blockableKnown;

void k_disabl(SWORD *saved)
{
    sigset_t all, old;
    int s, enabled = 0;

    sigfillset(&all);
    sigprocmask(SIG_BLOCK, &all, &old);
    if (!blockableKnown) {
        sigprocmask(SIG_BLOCK, nullptr, &blockable);
        blockableKnown = 1;
    }
    for (s = 1; s < NSIG && !enabled; s++)
        if (sigismember(&blockable, s) == 1 && sigismember(&old, s) != 1)
            enabled = 1;
    if (enabled)
        enabledMask = old;
    *saved = enabled ? IFLAG : 0;
}

void k_restor(SINT saved)
{
    if (saved & IFLAG)
        sigprocmask(SIG_SETMASK, &enabledMask, nullptr);
}
