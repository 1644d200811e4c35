/* The host call gate and the host's result registers. */
#ifndef K_INTMS_H
#define K_INTMS_H

#include "k_types.h"

/* The register record of one INT 21h call: AH the function, the other
   registers as the function reads them, DS and ES the buffers it is
   given. On return carry is 1 when the call failed, and ax then holds
   the host's error number. */
typedef struct K_REGS {
    UWORD ax, bx, cx, dx, si, di;
    void *ds;
    void *es;
    UWORD carry;
} K_REGS;

/* The host's AX, BX, CX and DX after the last call through the gate,
   kept whether the call succeeded or not. */
extern UWORD _RESAX, _RESBX, _RESCX, _RESDX;

/* Issue one INT 21h call with the registers in *r and map its outcome:
   0, or a negative library error code. The host's result registers are
   left in *r as well as in _RESAX.._RESDX; K_OSERR holds the host's
   error number (or critical-error code) after a failure. Host error 6
   (invalid handle) does not return: it panics with K_PANIC_HANDLE. */
SWORD k_intms(K_REGS *r);

/* The INT 24h handler of the library: records the critical error in
   K_OSERR and answers fail (3) from host version 3 on, ignore (0)
   below. Shows nothing and never retries. */
UBYTE loc_criterr(UWORD ax, UWORD di);

#endif
