/* The host call gate: one INT 21h call, its result registers kept, its
   outcome mapped onto the library's error codes. */
#include "k_intms.h"
#include "k_err.h"

UWORD _RESAX, _RESBX, _RESCX, _RESDX;

/* Host error number (carry set) to library code; 0 ends the table. */
static const struct { UWORD host; SWORD code; } hostCodes[] = {
    { 2, -33 }, { 3, -42 }, { 4, -10 }, { 5, -39 }, { 8, -10 },
    { 15, -41 }, { 18, -33 }, { 19, -65 }, { 21, -62 }, { 26, -47 },
    { 29, -34 }, { 30, -35 }, { 31, -40 }, { 80, -32 }, { 0, 0 }
};

/* Critical-error code (INT 24h) to library code. */
static SWORD criticalCode(UWORD c)
{
    switch (c) {
    case 0:  return -39;
    case 1:  return -47;
    case 2:  return -41;
    case 3:  return -45;
    case 10: return -34;
    case 11: return -35;
    default: return -3;
    }
}

static SWORD criticalPath(void)
{
    K_OSERR &= 0xFFFF;
    return criticalCode((UWORD)K_OSERR);
}

SWORD k_intms(DOS_REGS *r)
{
    UWORD major = k_osmajor();
    SWORD result = 0;

    K_OSERR = 0;
    dos_int21(r);
    _RESAX = r->ax;
    _RESBX = r->bx;
    _RESCX = r->cx;
    _RESDX = r->dx;

    if (!r->carry) {
        if (major < 3 && K_OSERR != 0)
            result = criticalPath();
    } else if (r->ax == 6) {
        k_panic(0x8020);
    } else if (r->ax == 83) {
        result = criticalPath();
    } else {
        int i;
        result = -3;
        for (i = 0; hostCodes[i].host != 0; i++)
            if (hostCodes[i].host == r->ax) {
                result = hostCodes[i].code;
                break;
            }
        K_OSERR = r->ax;
    }
    return result;
}
