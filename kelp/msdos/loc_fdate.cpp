/* Setting a file's modification date and time. */
#include "loc_impl.h"
#include "k_time.h"

SWORD loc_fdate(TEXT *path, ULONG time)
{
    K_DAYSEC ds;
    K_DATE dt;
    K_REGS r;
    UWORD h;
    SWORD e;

    k_sttods(&time, &ds);
    /* The host's date word holds the years 1980 to 2107 only. */
    if (k_dstodt(&ds, &dt) < 0 || dt.year < 80 || dt.year > 207)
        return K_ERR_ARGS;
    if ((e = k_hostopen(path, DOS_ACCESS_READ)) < 0)
        return e;
    h = _RESAX;
    r = k_regs(DOS_AX(DOS_FN_FILETIME, DOS_FTIME_SET), h, (UWORD)(dt.second / 2 + dt.minute * 32 + dt.hour * 2048),
               (UWORD)((dt.year - 80) * 512 + (dt.month + 1) * 32 + dt.day + 1));
    e = k_intms(&r);
    k_hostclose(h);
    return e;
}
