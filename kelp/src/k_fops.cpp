/* The whole-file operations: resolve the name, call the filing system's
   operation on the merged path behind its prefix. */
#include "k_dev.h"

#define PATH (nameScratch + K_PREFIXLEN)

static KFSYS *resolve(const TEXT *name, SINT *r)
{
    KFSYS *fs = nullptr;

    *r = resolveName(name, nullptr, &fs);
    return *r < 0 ? nullptr : fs;
}

/* The new name is not completed here: only a registered prefix is
   taken off; the filing system completes the rest. */
SINT k_rename(const TEXT *oldname, const TEXT *newname)
{
    SINT r;
    KFSYS *fs = resolve(oldname, &r);
    SWORD p;

    if (!fs)
        return r;
    if ((p = findFilingSystem(newname, nullptr)) < 0)
        return p;
    return fs->ops.rename(PATH, p == 0 ? newname + K_PREFIXLEN : newname);
}

SINT k_delete(const TEXT *name)
{
    SINT r;
    KFSYS *fs = resolve(name, &r);

    return fs ? fs->ops.del(PATH) : r;
}

SINT k_finfo(const TEXT *name, K_INFO *info)
{
    SINT r;
    KFSYS *fs = resolve(name, &r);

    return fs ? fs->ops.finfo(PATH, info) : r;
}

SINT k_sfstat(const TEXT *name, UINT set, UINT mask)
{
    SINT r;
    KFSYS *fs = resolve(name, &r);

    return fs ? fs->ops.sfstat(PATH, set, mask) : r;
}

SINT k_mkdir(const TEXT *name)
{
    SINT r;
    KFSYS *fs = resolve(name, &r);

    return fs ? fs->ops.mkdir(PATH) : r;
}

SINT k_dinfo(const TEXT *name, K_DINFO *info)
{
    SINT r;
    KFSYS *fs = resolve(name, &r);

    return fs ? fs->ops.dinfo(PATH, info) : r;
}

SINT k_ninfo(const TEXT *name, K_NINFO *info)
{
    SINT r;
    KFSYS *fs = resolve(name, &r);

    return fs ? fs->ops.ninfo(info) : r;
}

SINT k_fdate(const TEXT *name, ULONG time)
{
    SINT r;
    KFSYS *fs = resolve(name, &r);

    return fs ? fs->ops.fdate(PATH, time) : r;
}
