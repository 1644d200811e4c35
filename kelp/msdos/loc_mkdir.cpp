/* Making a directory together with every missing directory above it. */
#include "loc_impl.h"

/* One level: made when missing; an existing entry of that name is left
   alone. When it is the level asked for, a file there is refused. */
static SWORD makeLevel(TEXT *path, int wanted)
{
    K_INFO info;
    SWORD e = loc_getinfo(path, &info);

    if (e == K_ERR_NOFILE) {
        K_REGS r = k_regs(DOS_AX(DOS_FN_MKDIR, 0), 0, 0, 0, path);
        e = k_intms(&r);
        return e == K_ERR_DENIED ? K_ERR_DISKFULL : e;
    }
    if (e == 0 && wanted && !(info.attributes & K_ATTR_DIRECTORY))
        return K_ERR_EXISTS;
    return e;
}

SWORD loc_mklevel(TEXT *path)
{
    return makeLevel(path, 0);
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
        e = makeLevel(path, i == n - 1);
        p[i] = '\\';
        if (e < 0)
            return e;
    }
    return e;
}
