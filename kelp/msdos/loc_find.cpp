/* The host directory search and the conversion of a found entry into a
   K_INFO record. */
#include "loc_impl.h"
#include "k_time.h"

/* A plain search finds hidden and system files, the volume label and
   directories beside plain files. */
#define SEARCH_ALL (DOS_A_HIDDEN | DOS_A_SYSTEM | DOS_A_VOLUME | DOS_A_DIR)

SWORD loc_find(const TEXT *pattern, DTA *dta, SWORD flag)
{
    K_REGS r = k_regs(DOS_AX(DOS_FN_GETDTA, 0));
    void *saved;
    SWORD e;

    /* The search runs in the caller's record; the host's own DTA is put
       back afterwards so that searches in other records go on undisturbed. */
    k_intraw(&r);
    saved = r.es;
    r = k_regs(DOS_AX(DOS_FN_SETDTA, 0), 0, 0, 0, dta);
    k_intraw(&r);

    if (pattern)
        r = k_regs(DOS_AX(DOS_FN_FINDFIRST, 0), 0, flag ? DOS_A_VOLUME : SEARCH_ALL, 0, (void *)pattern);
    else
        r = k_regs(DOS_AX(DOS_FN_FINDNEXT, 0));
    e = k_intms(&r);

    r = k_regs(DOS_AX(DOS_FN_SETDTA, 0), 0, 0, 0, saved);
    k_intraw(&r);
    return e;
}

SWORD loc_dofinfo(const DTA *dta, K_INFO *info)
{
    K_DATE dt = {};
    K_DAYSEC ds = {};
    UWORD d = dta->date, t = dta->time;

    info->version = 2;
    info->attributes = (UWORD)((dta->attrib & 0x3E) | 0x0500);
    if (!(dta->attrib & DOS_A_RDONLY))
        info->attributes |= K_ATTR_WRITABLE;
    info->size = dta->size;
    dt.year = (UBYTE)((d >> 9) + 80);
    dt.month = (UBYTE)(((d >> 5) & 0x0F) - 1);
    dt.day = (UBYTE)((d & 0x1F) - 1);
    dt.hour = (UBYTE)(t >> 11);
    dt.minute = (UBYTE)((t >> 5) & 0x3F);
    dt.second = (UBYTE)((t & 0x1F) * 2);
    /* A date the calendar rejects (month or day 0 in a damaged entry)
       counts as the start of 1970. */
    info->modified = 0;
    if (k_dttods(&dt, &ds) < 0)
        return K_ERR_ARGS;
    SWORD e = k_dstost(&ds, &info->modified);
    if (e < 0)
        info->modified = 0;
    return e;
}

SWORD loc_getinfo(const TEXT *path, K_INFO *info)
{
    DTA dta;
    SWORD e = loc_find(path, &dta, 0);

    if (e == 0)
        loc_dofinfo(&dta, info);
    return e;
}
