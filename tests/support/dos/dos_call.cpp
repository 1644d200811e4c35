/*
 * Zeroes the registers, loads the arguments, runs dos_int21 and returns what it left.
 */
#include "dos_call.h"

DOS_REGS dos_call(uint16_t ax, const void *ds, uint16_t bx, uint16_t cx, uint16_t dx)
{
    DOS_REGS r{};
    r.ax = ax;
    r.bx = bx;
    r.cx = cx;
    r.dx = dx;
    r.ds = const_cast<void *>(ds);
    dos_int21(&r);
    return r;
}
