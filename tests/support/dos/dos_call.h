/* One INT 21h call of the host layer, for its tests. */
#ifndef DOS_CALL_H
#define DOS_CALL_H

#include "dos.h"
#include "dos_fn.h"

/* A call with AX, BX, CX, DX and the DS:DX pointer; the registers after it. */
DOS_REGS dos_call(uint16_t ax, const void *ds = nullptr, uint16_t bx = 0,
                  uint16_t cx = 0, uint16_t dx = 0);

#endif
