/* Slot 0 of LOC::: opening a name as a binary file, a text file, a
   directory list or a drive list. */
#include "loc_impl.h"
#include "k_alloc.h"
#include "k_err.h"

/* Create a name that must not exist yet: create-new from host version 3
   on, else an open to see whether it is there and a create when not. */
static SWORD createNew(const TEXT *name)
{
    SWORD e;
    if (k_osmajor() >= 3)
        return k_hostcreate(name, DOS_FN_CREATENEW);
    e = k_hostopen(name, DOS_ACCESS_BOTH);
    if (e == 0) {
        k_hostclose(_RESAX);
        return K_ERR_EXISTS;
    }
    return e == K_ERR_NOFILE ? k_hostcreate(name, DOS_FN_CREATE) : e;
}

/* A fresh file TEMP.$$A to TEMP.$$Z in the directory of name, whose name
   part is rewritten to the one created. */
static SWORD createUnique(TEXT *name)
{
    TEXT *last;
    SWORD e;

    /* Only a merged name is described by _PF. */
    if (!loc_merged(name))
        return K_ERR_NAME;
    last = k_scpy(name + _PF.device + _PF.path, "TEMP.$$A") - 1;
    for (int k = 0; k < 26; k++) {
        *last = (TEXT)('A' + k);
        if (k_osmajor() >= 3) {
            if (k_hostcreate(name, DOS_FN_CREATENEW) == 0)
                return 0;
            continue;
        }
        e = k_hostopen(name, DOS_ACCESS_BOTH);
        if (e == 0) {
            k_hostclose(_RESAX);
            continue;
        }
        if (e != K_ERR_NOFILE)
            return e;
        if (k_hostcreate(name, DOS_FN_CREATE) == 0)
            return 0;
    }
    return K_ERR_GENERAL;
}

/* Move the host's file pointer of an object to target from the start. */
void loc_position(LOC_FILE *f, SLONG target)
{
    K_REGS r = k_regs(DOS_AX(DOS_FN_LSEEK, DOS_SEEK_SET), f->handle, (UWORD)((ULONG)target >> 16), (UWORD)target);

    f->position = target;
    if (k_intms(&r) < 0)
        k_panic(K_PANIC_SEEK);
}

static SWORD openExisting(LOC_FILE *f, const TEXT *name, UINT mode)
{
    K_REGS r;
    UWORD al = (mode & K_ACC_UPDATE) ? DOS_ACCESS_BOTH : DOS_ACCESS_READ;
    SWORD e;

    if (mode & K_ACC_SHARE)
        al |= DOS_SHARE_DENYNONE;
    if ((e = k_hostopen(name, al)) < 0)
        return e;
    f->handle = _RESAX;
    r = k_regs(DOS_AX(DOS_FN_LSEEK, DOS_SEEK_END), f->handle);
    /* A file too long for the host's 32-bit positions cannot be moved to
       its end: a user's file the library cannot serve, refused with the
       host's error (its number kept for the report). */
    if ((e = k_intms(&r)) < 0) {
        ULONG oserr = K_OSERR;
        k_hostclose(f->handle);
        K_OSERR = oserr;
        return e;
    }
    f->size = f->position = (SLONG)(((ULONG)_RESDX << 16) | _RESAX);
    if ((mode & K_OPEN_METHOD) == K_OPEN_EXISTING)
        loc_position(f, 0);
    return 0;
}

static SWORD binaryOpen(void **handle, TEXT *name, UINT mode)
{
    void *obj = nullptr;
    LOC_FILE *f;
    SWORD e = k_ioalloc(&obj, sizeof(LOC_FILE), loc_fileio);

    if (e < 0)
        return e;
    f = (LOC_FILE *)obj;
    f->mode = (UWORD)mode;
    switch (mode & K_OPEN_METHOD) {
    case K_OPEN_EXISTING:
    case K_OPEN_APPEND:
        e = openExisting(f, name, mode);
        break;
    case K_OPEN_NEW:
        e = createNew(name);
        break;
    case K_OPEN_REPLACE:
        e = k_hostcreate(name, DOS_FN_CREATE);
        break;
    case K_OPEN_UNIQUE:
        f->mode |= K_ACC_UPDATE;
        e = createUnique(name);
        break;
    default:
        e = K_ERR_BADIO;
        break;
    }
    if (e < 0) {
        k_free(obj);
        return e;
    }
    if ((mode & K_OPEN_METHOD) != K_OPEN_EXISTING && (mode & K_OPEN_METHOD) != K_OPEN_APPEND) {
        f->handle = _RESAX;
        f->size = f->position = 0;
    }
    *handle = obj;
    return 0;
}

SWORD loc_open(void **handle, TEXT *name, UINT mode)
{
    SWORD e;

    switch (mode & K_OPEN_FORMAT) {
    case K_FMT_REFUSED:
        return K_ERR_NOTSUP;
    case K_FMT_DIRECTORY:
        return loc_diropen(handle, name, mode);
    case K_FMT_DRIVES:
        return loc_drvopen(handle, name, mode);
    case K_FMT_TEXT:
        if ((e = binaryOpen(handle, name, mode & ~K_FMT_TEXT)) < 0)
            return e;
        return loc_textopen(handle);
    case K_FMT_BINARY_ALT:
        return binaryOpen(handle, name, mode & ~K_FMT_BINARY_ALT);
    default:
        return binaryOpen(handle, name, mode);
    }
}
