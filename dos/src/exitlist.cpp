/* The run time's exit list and process exit (and function 4Ch, which
   ends the process the same way). */
#include "dos_files.h"
#include "dos_sig.h"

#include <unistd.h>

enum { EXIT_SLOTS = 32 };

static void (*exitList[EXIT_SLOTS])(void);
static int exitCount;

extern "C" int dos_atexit(void (*fn)(void))
{
    if (fn == nullptr || exitCount == EXIT_SLOTS)
        return -1;
    exitList[exitCount++] = fn;
    return 0;
}

/* Callbacks run last registered first. Each is taken off the list before
   it runs, so one that ends the process itself (a panic during shut-down)
   continues with the rest instead of running itself again. A run that an
   interruption ended ends by its signal after the list. Then what the
   handles still open hold in their buffers is written out; a failure
   there, or in a write-out one of the list's calls caused, turns a
   successful exit into exit code 3. */
extern "C" void dos_exit(int code)
{
    dos_buf_exiting();
    while (exitCount > 0)
        exitList[--exitCount]();
    if (dos_buf_exit() != 0 && (code & 0xFF) == 0)
        code = 3;
    dos_sig_end();
    _exit(code & 0xFF);
}

/* 4Ch: terminate with AL as the exit code. */
int dos_fn_exit(DOS_REGS *r)
{
    dos_exit(r->ax & 0xFF);
    return 0;
}
