/* The host call gate and the host's result registers. */
#ifndef K_INTMS_H
#define K_INTMS_H

#include "k_types.h"
#include "dos.h"

/* The host's AX, BX, CX and DX after the last call through the gate,
   kept whether the call succeeded or not. */
extern UWORD _RESAX, _RESBX, _RESCX, _RESDX;

/* Issue one INT 21h call with the registers in *r and map its outcome:
   0, or a negative library error code. The host's result registers are
   left in *r as well as in _RESAX.._RESDX; K_OSERR holds the host's
   error number (or critical-error code) after a failure. Host error 6
   (invalid handle) does not return: it panics with 0x8020. */
SWORD k_intms(DOS_REGS *r);

/* A binary read (ah 3Fh) or write (ah 40h) of count bytes on a host
   handle, the one host call that does not go through k_intms: it skips
   the register record but keeps everything else the gate does, the
   dispatcher's test controls, K_OSERR, the critical-error path and the
   error mapping, and the panic on host error 6. Returns 0 with the count
   transferred in _RESAX, or a negative library error code. */
SWORD k_intrw(UWORD ah, UWORD handle, void *buf, UWORD count);

/* The INT 24h handler of the library (a DOS_INT24): records the critical
   error in K_OSERR and answers fail (3) from host version 3 on, ignore
   (0) below. Shows nothing and never retries. */
UBYTE loc_criterr(UWORD ax, UWORD di);

/* The host's major version (function 30h), read on first use and kept. */
UWORD k_osmajor(void);

#endif
