/* Name completion of LOC::: a name is cut into drive, directory, name and
   extension, each part tested, and the missing parts taken from a related
   name and a default path. */
#include "loc_impl.h"

/* A character of a name passes when it is a letter, a digit, punctuation
   or a blank. */
static int passes(const TEXT *s, UINT n)
{
    for (UINT i = 0; i < n; i++)
        if (!(_XTYPE[k_uch(s[i])] & K_XPRINT))
            return 0;
    return 1;
}

static int holdsWild(const TEXT *s, UINT n)
{
    for (UINT i = 0; i < n; i++)
        if (s[i] == '*' || s[i] == '?')
            return 1;
    return 0;
}

SWORD loc_splitname(const TEXT *s, K_FPARSE *parts)
{
    UINT n = loc_boundlen(s, LOC_WORK - 1);
    UINT dev = 0, path = 0, ext = 0, name, i;
    const TEXT *r;

    if (n > LOC_WORK - 1)
        return K_ERR_NAME;
    for (i = 0; i < n; i++)
        if (s[i] == ':') {
            dev = i + 1;
            break;
        }
    if (dev > 2 || !passes(s, dev))
        return K_ERR_NODEV;
    r = s + dev;
    n -= dev;
    for (i = n; i > 0; i--)
        if (r[i - 1] == '\\') {
            path = i;
            break;
        }
    for (i = n; i > path; i--)
        if (r[i - 1] == '.') {
            ext = n - (i - 1);
            break;
        }
    if (ext > 4 || !passes(r + n - ext, ext))
        return K_ERR_NAME;
    name = n - path - ext;
    if (name > 8 || !passes(r + path, name))
        return K_ERR_NAME;
    if (path > 64 || !passes(r, path))
        return K_ERR_NODIR;
    parts->device = (UBYTE)dev;
    parts->path = (UBYTE)path;
    parts->name = (UBYTE)name;
    parts->ext = (UBYTE)ext;
    return 0;
}

/* Append n characters of s, upper-cased, and terminate. */
static TEXT *put(TEXT *out, const TEXT *s, UINT n)
{
    for (UINT i = 0; i < n; i++)
        *out++ = (TEXT)_XUPPER[k_uch(s[i])];
    *out = 0;
    return out;
}

/* Length of part k (0 device, 1 path, 2 name, 3 extension) of a split
   name, and its offset in *off. */
static UINT part(const K_FPARSE *p, UINT k, UINT *off)
{
    const UBYTE len[4] = { p->device, p->path, p->name, p->ext };
    *off = 0;
    for (UINT i = 0; i < k; i++)
        *off += len[i];
    return len[k];
}

SWORD loc_fparse(const TEXT *name, const TEXT *related, const TEXT *defpath,
                 TEXT *out, K_FPARSE *pf)
{
    TEXT src[3][LOC_WORK];          /* the name, the related name, the default */
    K_FPARSE p[3];
    UBYTE got[4], flags = 0;
    SWORD e;

    if (!related)
        related = "";
    if ((e = loc_work(src[0], name)) < 0 || (e = loc_work(src[1], related)) < 0)
        return e;
    if (defpath)
        e = loc_work(src[2], defpath);
    else if ((e = k_defdev(src[2], K_DEF_GET)) >= 0)
        e = k_defdir(src[2] + 2, K_DEF_GET);
    if (e < 0)
        return e;
    for (UINT k = 0; k < 3; k++)
        if ((e = loc_splitname(src[k], &p[k])) < 0)
            return e;

    /* The default gives a drive and a directory, never a name or an
       extension. */
    for (UINT which = 0; which < 4; which++) {
        UINT n = 0, off = 0;
        const TEXT *from = "";
        for (UINT k = 0; k < (which < 2 ? 3u : 2u) && !n; k++)
            if ((n = part(&p[k], which, &off)) != 0)
                from = src[k] + off;
        out = put(out, from, n);
        got[which] = (UBYTE)n;
        if (which == 2 && holdsWild(from, n))
            flags |= 0x03;
        if (which == 3 && holdsWild(from, n))
            flags |= 0x05;
    }
    if (pf) {
        pf->device = got[0];
        pf->path = got[1];
        pf->name = got[2];
        pf->ext = got[3];
        pf->flags = flags;
    }
    return 0;
}
