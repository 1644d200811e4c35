/* 62h: BX = the segment of the program's segment prefix. A process here
   has no such segment: the value stands for the process instead, its id
   folded to 16 bits, so that processes running at the same time get
   different values (ids are handed out in turn, and the fold mixes in
   the bits above 16 for hosts whose ids grow that far). */
#include "dos_impl.h"
#include <unistd.h>

int dos_fn_getpsp(DOS_REGS *r)
{
    unsigned long id = (unsigned long)getpid();
    r->bx = (uint16_t)(id ^ (id >> 16));
    return 0;
}
