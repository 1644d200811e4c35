/* The host's mark of this process: the segment of its program segment
   prefix (function 62h). Asked each time: a process that forks keeps
   none of its parent's. */
#include "k_break.h"
#include "dos.h"

UWORD k_psp(void)
{
    DOS_REGS r = {};

    r.ax = 0x6200;
    dos_int21(&r);
    return r.bx;
}
