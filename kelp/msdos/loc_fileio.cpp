/* The request handler of a binary file object. */
#include "loc_impl.h"
#include "k_alloc.h"

/* Reads and writes take the thin path to the host (k_intrw), the rest
   of the requests the gate. */

static SINT readBytes(LOC_FILE *f, void *buf, UWORD *count)
{
    SWORD e;
    if (*count > 16384)
        return K_ERR_ARGS;
    if (f->position >= f->size)
        return K_ERR_EOF;
    if (*count == 0)
        return 0;
    if ((e = k_intrw(DOS_FN_READ, f->handle, buf, *count)) < 0)
        return e;
    *count = _RESAX;
    f->position += _RESAX;
    return 0;
}

static SINT writeBytes(LOC_FILE *f, void *buf, UWORD count)
{
    SWORD e;
    if (!(f->mode & K_ACC_UPDATE))
        return K_ERR_RDONLY;
    /* A host write of nothing would cut the file here. */
    if (count == 0)
        return 0;
    if ((e = k_intrw(DOS_FN_WRITE, f->handle, buf, count)) < 0)
        return e;
    if (_RESAX < count) {
        /* The position stays where the record began: bring the host's
           pointer back to it, past whatever part did reach the file. */
        e = _RESAX == 0 ? K_ERR_DISKFULL : K_ERR_WRITE;
        loc_position(f, f->position);
        return e;
    }
    f->position += count;
    if (f->position > f->size)
        f->size = f->position;
    return 0;
}

static SINT seekTo(LOC_FILE *f, SWORD mode, SLONG *offset)
{
    long long target;
    if (f->mode & K_OPEN_FORMAT)
        return K_ERR_BADIO;
    switch (mode) {
    case K_SEEK_START:   target = *offset; break;
    case K_SEEK_END:     target = (long long)f->size + *offset; break;
    case K_SEEK_CURRENT: target = (long long)f->position + *offset; break;
    default:             return K_ERR_BADIO;
    }
    if (target > f->size)
        target = f->size;
    if (target < 0)
        target = 0;
    loc_position(f, (SLONG)target);
    *offset = (SLONG)target;
    return 0;
}

static SINT setSize(LOC_FILE *f, SLONG size)
{
    SLONG kept = f->position;
    SWORD e;
    if (!(f->mode & K_ACC_UPDATE))
        return K_ERR_RDONLY;
    if (size < 0)
        return K_ERR_ARGS;
    loc_position(f, size);
    if ((e = k_intrw(DOS_FN_WRITE, f->handle, f, 0)) < 0)
        return e;
    f->size = size;
    loc_position(f, kept > size ? size : kept);
    return 0;
}

SINT loc_fileio(void *obj, K_IRQ *irq)
{
    LOC_FILE *f = (LOC_FILE *)obj;
    K_REGS r;
    SINT result;

    switch (irq->type) {
    case K_REQ_READ:
        result = readBytes(f, irq->first, (UWORD *)irq->second);
        break;
    case K_REQ_WRITE:
        result = writeBytes(f, irq->first, *(UWORD *)irq->second);
        break;
    case K_REQ_CLOSE:
        result = k_hostclose(f->handle);
        f->hdr.handler = k_closed;
        k_free(obj);
        break;
    case K_REQ_FLUSH:
        r = k_regs(DOS_AX(DOS_FN_RESET, 0));
        result = (f->mode & K_ACC_UPDATE) ? k_intms(&r) : K_ERR_RDONLY;
        break;
    case K_REQ_SEEK:
        result = seekTo(f, *(SWORD *)irq->first, (SLONG *)irq->second);
        break;
    case K_REQ_SETSIZE:
        result = setSize(f, *(SLONG *)irq->first);
        break;
    default:
        return k_ioroot(obj, irq);
    }
    return loc_done(irq, result);
}
