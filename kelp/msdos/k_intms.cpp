/* The host call gate: one INT 21h call, its result registers kept, its
   outcome mapped onto the library's error codes. */
#include "k_host.h"
#include "k_err.h"
#include "dos.h"
#include "dos_err.h"

UWORD _RESAX, _RESBX, _RESCX, _RESDX;

/* Host error number (carry set) to library code; 0 ends the table. */
static const struct { UWORD host; SWORD code; } hostCodes[] = {
    { DOS_E_NOFILE, K_ERR_NOFILE }, { DOS_E_NOPATH, K_ERR_NODIR }, { DOS_E_TOOMANY, K_ERR_NOMEM },
    { DOS_E_ACCESS, K_ERR_DENIED }, { DOS_E_MEMORY, K_ERR_NOMEM }, { DOS_E_DRIVE, K_ERR_NODEV },
    { DOS_E_NOMORE, K_ERR_NOFILE }, { DOS_E_WRPROT, K_ERR_WPROT }, { DOS_E_NOTREADY, K_ERR_NOTREADY },
    { DOS_E_MEDIA, K_ERR_CORRUPT }, { DOS_E_WRITE, K_ERR_WRITE }, { DOS_E_READ, K_ERR_READ },
    { DOS_E_GENERAL, K_ERR_LOCKED }, { DOS_E_EXISTS, K_ERR_EXISTS }, { 0, 0 }
};

/* Critical-error code (INT 24h) to library code. */
static SWORD criticalCode(UWORD c)
{
    switch (c) {
    case DOS_CE_WRPROT:   return K_ERR_DENIED;
    case DOS_CE_UNIT:     return K_ERR_CORRUPT;
    case DOS_CE_NOTREADY: return K_ERR_NODEV;
    case DOS_CE_COMMAND:  return K_ERR_BADIO;
    case DOS_CE_WRITE:    return K_ERR_WRITE;
    case DOS_CE_READ:     return K_ERR_READ;
    default: return K_ERR_OS;
    }
}

static SWORD criticalPath(void)
{
    K_OSERR &= 0xFFFF;
    return criticalCode((UWORD)K_OSERR);
}

/* The outcome of a host call as the library's code: 0, or the code of
   the host error (carry set) or of the critical error that the handler
   recorded during the call; K_OSERR is left as the mapping says. */
static SWORD outcome(UWORD major, UWORD carry, UWORD ax)
{
    SWORD result = 0;

    if (!carry) {
        if (major < 3 && K_OSERR != 0)
            result = criticalPath();
    } else if (ax == DOS_E_HANDLE) {
        k_panic(K_PANIC_HANDLE);
    } else if (ax == DOS_E_FAIL24) {
        result = criticalPath();
    } else {
        int i;
        result = K_ERR_OS;
        for (i = 0; hostCodes[i].host != 0; i++)
            if (hostCodes[i].host == ax) {
                result = hostCodes[i].code;
                break;
            }
        K_OSERR = ax;
    }
    return result;
}

/* The host layer's record has the same registers; each is copied. */
static void hostCall(K_REGS *r)
{
    DOS_REGS h;

    h.ax = r->ax;
    h.bx = r->bx;
    h.cx = r->cx;
    h.dx = r->dx;
    h.si = r->si;
    h.di = r->di;
    h.ds = r->ds;
    h.es = r->es;
    h.carry = r->carry;
    dos_int21(&h);
    r->ax = h.ax;
    r->bx = h.bx;
    r->cx = h.cx;
    r->dx = h.dx;
    r->si = h.si;
    r->di = h.di;
    r->ds = h.ds;
    r->es = h.es;
    r->carry = h.carry;
}

void k_intraw(K_REGS *r)
{
    hostCall(r);
}

SWORD k_intms(K_REGS *r)
{
    UWORD major = k_osmajor();

    K_OSERR = 0;
    hostCall(r);
    _RESAX = r->ax;
    _RESBX = r->bx;
    _RESCX = r->cx;
    _RESDX = r->dx;
    return outcome(major, r->carry, r->ax);
}

/* The thin path of binary reads and writes: no register record, the
   same mapping. _RESAX receives what AX would hold (the count, or the
   host error); the other result registers are not touched. */
SWORD k_intrw(UWORD ah, UWORD handle, void *buf, UWORD count)
{
    UWORD major = k_osmajor();
    UWORD done;
    int e;

    K_OSERR = 0;
    e = dos_rw((uint8_t)ah, handle, buf, count, &done);
    _RESAX = e ? (UWORD)e : done;
    return outcome(major, e != 0, _RESAX);
}
