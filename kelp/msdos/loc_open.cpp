/* Slot 0 of LOC::: opening a name as a binary file, a text file, a
   directory list or a drive list. */
#include "loc_impl.h"
#include "k_alloc.h"
#include "k_err.h"

static SWORD hostOpen(const TEXT *name, UWORD al)
{
    K_REGS r = {};
    r.ds = (void *)name;
    return loc_call(&r, (UWORD)(0x3D00 | al));
}

static SWORD hostCreate(const TEXT *name, UWORD ah)
{
    K_REGS r = {};
    r.ds = (void *)name;
    r.cx = 0;
    return loc_call(&r, (UWORD)(ah << 8));
}

static void hostClose(UWORD h)
{
    K_REGS r = {};
    r.bx = h;
    loc_call(&r, 0x3E00);
}

/* Create a name that must not exist yet: create-new from host version 3
   on, else an open to see whether it is there and a create when not. */
static SWORD createNew(const TEXT *name)
{
    SWORD e;
    if (k_osmajor() >= 3)
        return hostCreate(name, 0x5B);
    e = hostOpen(name, 2);
    if (e == 0) {
        hostClose(_RESAX);
        return K_ERR_EXISTS;
    }
    return e == K_ERR_NOFILE ? hostCreate(name, 0x3C) : e;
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
            if (hostCreate(name, 0x5B) == 0)
                return 0;
            continue;
        }
        e = hostOpen(name, 2);
        if (e == 0) {
            hostClose(_RESAX);
            continue;
        }
        if (e != K_ERR_NOFILE)
            return e;
        if (hostCreate(name, 0x3C) == 0)
            return 0;
    }
    return K_ERR_GENERAL;
}

/* Move the host's file pointer of an object to target from the start. */
void loc_position(LOC_FILE *f, SLONG target)
{
    K_REGS r = {};
    f->position = target;
    r.bx = f->handle;
    r.cx = (UWORD)((ULONG)target >> 16);
    r.dx = (UWORD)target;
    if (loc_call(&r, 0x4200) < 0)
        k_panic(0x8001);
}

static SWORD openExisting(LOC_FILE *f, const TEXT *name, UINT mode)
{
    K_REGS r = {};
    UWORD al = (mode & K_ACC_UPDATE) ? 2 : 0;
    SWORD e;

    if (mode & K_ACC_SHARE)
        al |= 0x40;
    if ((e = hostOpen(name, al)) < 0)
        return e;
    f->handle = _RESAX;
    r.bx = f->handle;
    /* A file too long for the host's 32-bit positions cannot be moved to
       its end: a user's file the library cannot serve, refused with the
       host's error (its number kept for the report). */
    if ((e = loc_call(&r, 0x4202)) < 0) {
        ULONG oserr = K_OSERR;
        hostClose(f->handle);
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
        e = hostCreate(name, 0x3C);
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
