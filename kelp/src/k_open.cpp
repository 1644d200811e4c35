/* Opening: the device is chosen by a three-letter prefix in device form
   ("LOC:X.DAT"); every other name goes to "FIL", whose open carries it
   to a filing system. */
#include "k_dev.h"
#include "k_buf.h"

SINT k_open(void **handle, TEXT *name, UINT mode)
{
    k_dent *dev;
    int n;

    for (n = 0; n < 5 && name[n]; n++)
        ;
    if (n >= 4 && name[3] == ':' && (n == 4 || name[4] != ':')) {
        TEXT dname[4];

        k_bcpy(dname, name, 3);
        dname[3] = 0;
        if ((dev = k_devfnd(dname, nullptr)) != nullptr)
            return dev->open(handle, name + 4, mode);
    }
    return dispatchOpen(handle, name, mode);    /* "FIL", even if unlinked */
}

SINT dispatchOpen(void **handle, TEXT *name, UINT mode)
{
    KFSYS *fs;
    SINT r;

    if (mode >= K_OPEN_NODEV)
        return K_ERR_NODEV;
    if ((mode & K_OPEN_FORMAT) == K_FMT_FSYSLIST)
        return openFsysList(handle);
    if ((r = resolveName(name, nullptr, &fs)) < 0)
        return r;
    r = fs->ops.open(handle, nameScratch + K_PREFIXLEN, mode);
    if (r == 0 && (mode & K_OPEN_METHOD) == K_OPEN_UNIQUE)
        k_bcpy(name, nameScratch, K_NAMELEN);
    return r;
}
