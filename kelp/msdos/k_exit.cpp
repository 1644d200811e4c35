/* The exit list and the orderly end of the process. */
#include "k_err.h"
#include "k_que.h"
#include "dos.h"
#include <cstdlib>

static K_QUE exitList = K_QUEINIT(exitList);
static UWORD registered;    /* runExitHandlers is on the host's list */

/* The host run time's exit callback: every handler, in registration
   order. It runs once; if a handler ends the process again (k_exit,
   k_panic), the second pass finds it done and the handlers still in
   the list are skipped rather than entered twice. The next link is read
   after the handler returns, so a handler may register another. */
static void runExitHandlers(void)
{
    static UWORD ran;
    if (!registered || ran)
        return;
    ran = 1;
    for (K_QUE *q = exitList.next; q != &exitList; q = q->next)
        ((K_EXIT *)q)->handler();
}

void k_onexit(K_EXIT *rec, void (*handler)(void))
{
    if (!registered) {
        if (dos_atexit(runExitHandlers) != 0)
            k_panic(K_PANIC_ATEXIT);
        registered = 1;
    }
    rec->handler = handler;
    k_enque(&rec->link, &exitList);
}

void k_exit(SINT code)
{
    dos_exit(code);
    std::abort();   /* not reached: the host's exit does not return */
}
