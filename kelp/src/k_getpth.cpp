/* Reading, testing and setting the default path. */
#include "k_dev.h"
#include "k_buf.h"

SINT k_getpth(TEXT *out)
{
    k_scpy(out, _DEFPATH);
    return 0;
}

SINT k_testpth(const TEXT *name)
{
    KFSYS *fs;
    SINT r = resolveName(name, nullptr, &fs);

    return r < 0 ? r : fs->ops.testpth(nameScratch + K_PREFIXLEN);
}

/* The prefix, drive and directory of the completed name become the
   default path; its file name and extension are dropped. */
SINT k_setpth(const TEXT *name)
{
    KFSYS *fs;
    SINT r = resolveName(name, nullptr, &fs);
    unsigned n;

    if (r < 0 || (r = fs->ops.testpth(nameScratch + K_PREFIXLEN)) < 0)
        return r;
    n = (unsigned)_PF.system + _PF.device + _PF.path;
    if (n > K_NAMELEN - 1)
        n = K_NAMELEN - 1;
    k_bcpy(_DEFPATH, nameScratch, n);
    _DEFPATH[n] = 0;
    return 0;
}
