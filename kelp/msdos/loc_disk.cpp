/* Disk information, the test of a directory path, and the filing
   system's own information. */
#include "loc_impl.h"

/* Reply of the host's get-device-parameters call. */
typedef struct {
    UBYTE special;
    UBYTE type;         /* 5 fixed disk, below 5 diskette formats */
    UBYTE attrLow;      /* bit 0: medium not removable */
    UBYTE rest[61];
} DEVPARAMS;

SWORD loc_dinfo(TEXT *path, K_DINFO *info)
{
    TEXT work[LOC_WORK];
    K_FPARSE pf;
    DTA dta;
    DEVPARAMS dp = {};
    K_REGS r;
    UBYTE drive;
    ULONG cluster;
    SWORD e;

    info->version = 2;
    if ((e = loc_parts(path, &pf)) < 0)
        return e;
    /* Every entry of the drive's root directory, volume labels only. */
    k_bcpy(work, path, pf.device);
    k_scpy(work + pf.device, "\\*.*");
    e = loc_find(work, &dta, 1);
    info->volume[0] = 0;
    if (e == 0 && (dta.attrib & DOS_A_VOLUME)) {
        UINT n = loc_boundlen(dta.name, sizeof dta.name - 1);
        k_bcpy(info->volume, dta.name, n);
        info->volume[n] = 0;
    }

    drive = pf.device == 2 ? (UBYTE)(k_uch(path[0]) - 0x40) : 0;
    r = k_regs(DOS_AX(DOS_FN_DFREE, 0), 0, 0, drive);
    k_intms(&r);
    if ((_RESAX & 0xFF) == 0xFF)
        return e;
    info->extStatus = K_ERR_NOTSUP;
    cluster = (ULONG)_RESAX * _RESCX;
    info->size = (ULONG)_RESDX * cluster;
    info->free = (ULONG)_RESBX * cluster;
    info->media = 0x8000;
    info->removable = 1;

    r = k_regs(DOS_AX(DOS_FN_IOCTL, DOS_IOCTL_BLOCK), drive, DOS_IOCTL_PARAMS, 0, &dp);
    if (k_intms(&r) == 0) {
        if (dp.attrLow & 0x01)
            info->removable = 0;
        info->media = dp.type == 5 ? 0x8002 : dp.type < 5 ? 0x8001 : 0x8000;
    }
    return 0;
}

SWORD loc_testpth(TEXT *path)
{
    TEXT work[LOC_WORK];
    K_FPARSE pf;
    K_DINFO scratch;
    K_INFO info;
    SWORD e;

    if ((e = loc_work(work, path)) < 0 || (e = loc_parts(path, &pf)) < 0)
        return e;
    /* The drive and the directory without its final backslash. */
    if (pf.path <= 1) {
        work[pf.device + (pf.path ? pf.path - 1 : 0)] = 0;
        return loc_dinfo(work, &scratch);
    }
    work[pf.device + pf.path - 1] = 0;
    /* Any entry of that name passes, a file too: callers that need a
       directory find out when they use it. */
    return loc_getinfo(work, &info);
}

SWORD loc_ninfo(K_NINFO *info)
{
    info->version = 2;
    info->release = 1;
    info->flags = 0;
    return 0;
}
