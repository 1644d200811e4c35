/* The name of a neighbouring directory: the root, the parent, or a
   child of the directory of a path, with the path's name kept. Nothing
   changes on the host. */
#include "loc_impl.h"

SWORD loc_chdir(TEXT *path, TEXT *out, SINT direction, const TEXT *child)
{
    K_FPARSE pf;
    TEXT *p, *tail;
    UINT n, len, q;
    SWORD e;

    if ((e = loc_work(out, path)) < 0 || (e = loc_parts(path, &pf)) < 0)
        return e;
    p = out + pf.device;
    tail = p + pf.path;                 /* name and extension */
    len = loc_boundlen(tail, LOC_WORK - 1) + 1;
    switch (direction) {
    case 0:
        if (pf.path == 0)
            return K_ERR_NODIR;
        /* A directory written relative ("SUB\") has no backslash of its
           own to keep: the root's takes its first character. */
        p[0] = '\\';
        k_bcpy(p + 1, tail, len);
        return 0;
    case 1:
        if (pf.path <= 1)
            return K_ERR_NOFILE;
        for (q = pf.path - 1; q > 0 && p[q - 1] != '\\'; q--)
            ;
        k_bcpy(p + q, tail, len);
        return 0;
    case 2:
        n = loc_boundlen(child, LOC_WORK - 1);
        if (n + loc_boundlen(out, LOC_WORK - 1) + 2 > 123)
            return K_ERR_NAME;
        k_bcpy(tail + n + 1, tail, len);
        k_bcpy(tail, child, n);
        tail[n] = '\\';
        return 0;
    default:
        return K_ERR_ARGS;
    }
}
