/* Making a directory together with every missing directory above it. */
#include "loc_impl.h"

/* One level: made when missing. Any other answer of the lookup is the
   result as it is, so an existing entry of that name, a directory or a
   file, gives 0: a file in the way shows at the next level, or when the
   caller goes on to use the directory. */
SWORD loc_mklevel(TEXT *path)
{
    K_INFO info;
    SWORD e = loc_getinfo(path, &info);

    if (e == K_ERR_NOFILE) {
        K_REGS r = k_regs(DOS_AX(DOS_FN_MKDIR, 0), 0, 0, 0, path);
        e = k_intms(&r);
        return e == K_ERR_DENIED ? K_ERR_DISKFULL : e;
    }
    return e;
}

SWORD loc_mkdir(TEXT *path)
{
    K_FPARSE pf;
    TEXT *p;
    UINT n;
    SWORD e;

    if ((e = loc_parts(path, &pf)) < 0)
        return e;
    p = path + pf.device;
    n = loc_boundlen(p, LOC_WORK - 1);
    if (n <= 1)
        return K_ERR_EXISTS;
    if (p[n - 1] != '\\') {
        if (pf.device + n + 1 > LOC_WORK - 1)
            return K_ERR_NAME;
        p[n++] = '\\';
        p[n] = 0;
    }
    for (UINT i = 1; i < n; i++) {
        if (p[i] != '\\')
            continue;
        p[i] = 0;
        e = loc_mklevel(path);
        p[i] = '\\';
        if (e < 0)
            return e;
    }
    return e;
}
