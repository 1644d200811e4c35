/* Renaming, deleting, and reading and setting the information of one
   directory entry. */
#include "loc_impl.h"
#include "k_err.h"
#include "dos_err.h"

/* Rename and delete take the raw call (k_intraw): the host's numbers mean
   other things for them than the gate's table says (2 a missing
   directory, 5 a bad name or a directory in the way), so they are given
   their codes here. A host error of such a call that has no code here. */
static SWORD unmapped(UWORD e)
{
    K_OSERR = e;
    return K_ERR_OS;
}

SWORD loc_rename(TEXT *path, const TEXT *newname)
{
    TEXT to[LOC_WORK];
    K_INFO info;
    K_REGS r;
    SWORD e;

    /* The new name is completed against the host's current directory,
       not the library's default path, and leaves _PF as it is. */
    if ((e = loc_fparse(newname, nullptr, nullptr, to, nullptr)) < 0)
        return e;
    if ((e = loc_getinfo(path, &info)) < 0)
        return e;
    if (loc_getinfo(to, &info) != K_ERR_NOFILE)
        return K_ERR_EXISTS;
    r = k_regs(DOS_AX(DOS_FN_RENAME, 0), 0, 0, 0, path);
    r.es = to;
    k_intraw(&r);
    if (!r.carry)
        return 0;
    switch (r.ax) {
    case DOS_E_NOFILE: return K_ERR_NODIR;
    case DOS_E_ACCESS: return K_ERR_NAME;
    case DOS_E_DEVICE: return K_ERR_NODEV;
    case DOS_E_WRITE: return K_ERR_WRITE;   /* no room, or an I/O error */
    default: return unmapped(r.ax);
    }
}

SWORD loc_delete(TEXT *path)
{
    K_INFO info;
    K_REGS r;
    SWORD e;
    int dir;

    if ((e = loc_getinfo(path, &info)) < 0)
        return e;
    dir = (info.attributes & K_ATTR_DIRECTORY) != 0;
    r = k_regs(dir ? DOS_AX(DOS_FN_RMDIR, 0) : DOS_AX(DOS_FN_UNLINK, 0), 0, 0, 0, path);
    k_intraw(&r);
    if (!r.carry)
        return 0;
    switch (r.ax) {
    case DOS_E_NOPATH: return dir ? K_ERR_NODIR : K_ERR_NAME;
    case DOS_E_ACCESS: return dir ? K_ERR_EXISTS : K_ERR_DENIED;
    default: return unmapped(r.ax);
    }
}

SWORD loc_finfo(TEXT *path, K_INFO *info)
{
    TEXT work[LOC_WORK];
    K_FPARSE p;
    UINT n;
    SWORD e;

    if ((e = loc_work(work, path)) < 0 || (e = loc_parts(path, &p)) < 0)
        return e;
    /* A directory path ending in a backslash: its first entry without an
       extension, in a subdirectory the one standing for itself. */
    n = loc_boundlen(work, LOC_WORK - 1);
    if (p.name == 0 && p.ext == 0) {
        if (n + 1 > LOC_WORK - 1)
            return K_ERR_NAME;
        work[n] = '*';
        work[n + 1] = 0;
    }
    return loc_getinfo(work, info);
}

/* The attribute bits the library and the host keep at the same places. */
#define SAME_BITS (K_ATTR_HIDDEN | K_ATTR_SYSTEM | K_ATTR_MODIFIED)
static_assert(SAME_BITS == (DOS_A_HIDDEN | DOS_A_SYSTEM | DOS_A_ARCH), "attribute bits");

SWORD loc_sfstat(TEXT *path, UINT set, UINT mask)
{
    K_REGS r = k_regs(DOS_AX(DOS_FN_ATTRIB, DOS_ATTR_GET), 0, 0, 0, path);
    UWORD a;
    SWORD e;

    if (mask & K_ATTR_VOLUME)
        return K_ERR_NOTSUP;
    if ((e = k_intms(&r)) == 0) {
        a = _RESCX;
        if (mask & K_ATTR_WRITABLE)
            a = (set & K_ATTR_WRITABLE) ? (UWORD)(a & ~DOS_A_RDONLY) : (UWORD)(a | DOS_A_RDONLY);
        a = (UWORD)((a & ~(mask & SAME_BITS)) | (set & mask & SAME_BITS));
        r = k_regs(DOS_AX(DOS_FN_ATTRIB, DOS_ATTR_SET), 0, a, 0, path);
        e = k_intms(&r);
    }
    return e == K_ERR_NODIR ? K_ERR_NOFILE : e;
}
