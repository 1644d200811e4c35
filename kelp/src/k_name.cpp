/* Name resolution: choose the filing system and let its parse complete
   the name into nameScratch and _PF. */
#include "k_dev.h"
#include "k_buf.h"

K_FPARSE _PF;
TEXT nameScratch[K_NAMELEN];
TEXT _DEFPATH[K_NAMELEN];

/* The filing system is the name's own prefix, else the related name's,
   else the default path's. */
SINT resolveName(const TEXT *name, const TEXT *related, KFSYS **fs)
{
    KFSYS *sys = nullptr, *rsys = nullptr, *dsys = nullptr;
    const TEXT *defpath = nullptr;
    SINT r, rr = 1;

    if ((r = findFilingSystem(name, &sys)) < 0)
        return r;
    if (r == 0)
        name += K_PREFIXLEN;
    if (related && (rr = findFilingSystem(related, &rsys)) < 0)
        return rr;
    if (r != 0) {
        if (rr == 0)
            sys = rsys;
        else if ((r = findFilingSystem(_DEFPATH, &sys)) != 0)
            return r < 0 ? r : K_ERR_NOFSYS;
    }
    if (rr == 0)
        related += K_PREFIXLEN;
    if (findFilingSystem(_DEFPATH, &dsys) == 0 && dsys == sys)
        defpath = _DEFPATH + K_PREFIXLEN;

    *fs = sys;
    k_scpy(nameScratch, sys->name);
    _PF.system = K_PREFIXLEN;
    return sys->ops.parse(name, related, defpath, nameScratch + K_PREFIXLEN, &_PF);
}

SINT k_fparse(const TEXT *name, const TEXT *related, TEXT *out, K_FPARSE *pf)
{
    KFSYS *fs;
    SINT r = resolveName(name, related, &fs);

    if (r < 0)
        return r;
    if (pf)
        *pf = _PF;
    k_bcpy(out, nameScratch, K_NAMELEN);
    return 0;
}
