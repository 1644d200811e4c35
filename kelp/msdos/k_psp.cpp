/* The host's mark of this process: the segment of its program segment
   prefix (function 62h). Asked each time: a process that forks keeps
   none of its parent's. */
#include "k_break.h"
#include "k_host.h"

UWORD k_psp(void)
{
    K_REGS r = k_regs(DOS_AX(DOS_FN_GETPSP, 0));

    k_intraw(&r);
    return r.bx;
}
