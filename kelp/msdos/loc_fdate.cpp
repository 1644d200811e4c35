/* Setting a file's modification date and time. */
#include "loc_impl.h"
#include "k_time.h"

SWORD loc_fdate(TEXT *path, ULONG time)
{
    K_DAYSEC ds;
    K_DATE dt;
    K_REGS r = {};
    UWORD h;
    SWORD e;

    k_sttods(&time, &ds);
    /* The host's date word holds the years 1980 to 2107 only. */
    if (k_dstodt(&ds, &dt) < 0 || dt.year < 80 || dt.year > 207)
        return K_ERR_ARGS;
    r.ds = path;
    if ((e = loc_call(&r, 0x3D00)) < 0)
        return e;
    h = _RESAX;
    r = K_REGS{};
    r.bx = h;
    r.cx = (UWORD)(dt.second / 2 + dt.minute * 32 + dt.hour * 2048);
    r.dx = (UWORD)((dt.year - 80) * 512 + (dt.month + 1) * 32 + dt.day + 1);
    e = loc_call(&r, 0x5701);
    r = K_REGS{};
    r.bx = h;
    loc_call(&r, 0x3E00);
    return e;
}
