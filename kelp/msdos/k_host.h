/* The port's ways to the host, private to the library. Every host call
   goes through the gate k_intms (k_intms.h) or one of the helpers here
   built on it, with two exceptions: the thin path k_intrw of binary
   reads and writes, and the raw call k_intraw. */
#ifndef K_HOST_H
#define K_HOST_H

#include "dos_fn.h"
#include "k_intms.h"

/* A register record for one call: AX the function, BX, CX, DX and DS
   as given, every other register 0. */
static inline K_REGS k_regs(UWORD ax, UWORD bx = 0, UWORD cx = 0, UWORD dx = 0,
                            void *ds = nullptr)
{
    K_REGS r = {};
    r.ax = ax;
    r.bx = bx;
    r.cx = cx;
    r.dx = dx;
    r.ds = ds;
    return r;
}

/* INT 21h with nothing of the gate: K_OSERR is neither cleared nor set,
   no error is mapped and an invalid handle does not panic; the caller
   reads the carry and the registers in *r itself. For the calls that
   must not go through the gate: the version query the gate itself makes;
   the console writes and the panic report, which must leave K_OSERR as
   the failure being reported left it and must not panic again; calls
   that cannot fail (the interrupt vectors, the find record's address,
   the process's mark); and the calls whose host error numbers the caller
   gives codes of its own. */
void k_intraw(K_REGS *r);

/* A binary read (ah 3Fh) or write (ah 40h) of count bytes on a host
   handle: the second way to the host, for the data of LOC:: files. It
   skips the register record but keeps everything else the gate does,
   the dispatcher's test controls, K_OSERR, the critical-error path and
   the error mapping, and the panic on host error 6. Returns 0 with the
   count transferred in _RESAX, or a negative library error code. */
SWORD k_intrw(UWORD ah, UWORD handle, void *buf, UWORD count);

/* The host's major version (function 30h), read on first use and kept. */
UWORD k_osmajor(void);

/* Open (3Dh, access an access and sharing byte of dos_fn.h), create (fn
   DOS_FN_CREATE or DOS_FN_CREATENEW) and close (3Eh) through the gate;
   the handle of an open or create is left in _RESAX. */
SWORD k_hostopen(const TEXT *name, UWORD access);
SWORD k_hostcreate(const TEXT *name, UWORD fn);
SWORD k_hostclose(UWORD handle);

#endif
