/* The text layer: a binary file read and written as records of at most
   256 characters, ended by CR, LF or a pair of them; Ctrl-Z ends the
   text. */
#include "loc_impl.h"
#include "k_alloc.h"

#define CR 13
#define LF 10
#define EOT 26

/* The layer sits on top of the binary object, so a request issued on
   that object the ordinary way would come back to the layer: requests
   going down are handed to the handler beneath directly. */
SINT loc_below(void *obj, SINT type, void *first, void *second)
{
    K_IOHDR *h = (K_IOHDR *)obj;
    SWORD status = K_PENDING;
    K_IRQ irq = { type, &status, first, second };
    SINT e = h->handler(obj, &irq);

    if (e != 0)
        return e;
    k_waitstat(&status);
    return status;
}

SWORD loc_textopen(void **handle)
{
    void *bin = *handle;
    LOC_TEXT *t = (LOC_TEXT *)k_alloc(sizeof(LOC_TEXT));
    SINT e;

    if (t == nullptr) {
        e = K_ERR_NOMEM;
    } else {
        k_zfil(t, sizeof *t);
        t->hdr.top = &t->hdr;
        t->hdr.handler = loc_textio;
        t->rp = t->ep = nullptr;
        /* Start where the binary object stands: 0, or the end on append. */
        if ((e = k_seek(bin, K_SEEK_CURRENT, &t->position)) == 0
            && (e = k_iow(bin, K_REQ_HOOK, t)) == 0)
            return 0;
        k_free(t);
    }
    k_close(bin);
    *handle = nullptr;
    return e;
}

static SINT refill(LOC_TEXT *t)
{
    UWORD n = LOC_TEXTBUF;
    SINT e = loc_below(t->hdr.top, K_REQ_READ, t->buf, &n);

    if (e < 0)
        return e;
    if (n == 0)
        return K_ERR_EOF;
    t->rp = t->buf;
    t->ep = t->buf + n;
    return 0;
}

SINT loc_readrec(LOC_TEXT *t, K_IRQ *irq)
{
    TEXT *out = (TEXT *)irq->first;
    UWORD *count = (UWORD *)irq->second;
    UWORD room = *count, n = 0;
    SINT status = 0, e;
    UBYTE c;

    t->recstart = t->position;
    for (;;) {
        if (t->rp == t->ep && (e = refill(t)) < 0) {
            status = e;
            break;
        }
        c = *t->rp;
        /* A Ctrl-Z that starts a record stays: every later read ends here. */
        if (c == EOT && n == 0) {
            status = K_ERR_EOF;
            break;
        }
        t->rp++;
        t->position++;
        if (c == EOT)
            break;
        if (t->rp == t->ep && (e = refill(t)) < 0) {
            /* The end of the file completes a line only behind a line end. */
            if (e != K_ERR_EOF || (c != CR && c != LF))
                status = e;
            break;
        }
        if (c == CR || c == LF) {
            if (*t->rp == (c == CR ? LF : CR)) {
                t->rp++;
                t->position++;
            }
            break;
        }
        /* Too long: drop the rest of the line up to its end. */
        if (n >= LOC_RECMAX || n >= room)
            status = K_ERR_RECSIZE;
        if (status == 0)
            out[n++] = (TEXT)c;
    }
    *count = n;
    return status;
}

static SINT writeRecord(LOC_TEXT *t, const void *rec, UWORD count)
{
    UBYTE work[LOC_RECMAX + 2];
    UWORD n = (UWORD)(count + 2);
    SINT e;

    if (count > LOC_RECMAX)
        return K_ERR_ARGS;
    k_bcpy(work, rec, count);
    work[count] = CR;
    work[count + 1] = LF;
    e = loc_below(t->hdr.top, K_REQ_WRITE, work, &n);
    t->recstart = t->position;
    t->position += count + 2;
    return e;
}

static SINT seekRecord(LOC_TEXT *t, SWORD mode, SLONG *offset)
{
    SWORD start = K_SEEK_START;
    SLONG target;
    SINT e;

    switch (mode) {
    case K_SEEK_RECORD:
        *offset = t->recstart;
        return 0;
    case K_SEEK_SETRECORD:
        target = *offset;
        break;
    case K_SEEK_REWIND:
        target = 0;
        break;
    default:
        return K_ERR_BADIO;
    }
    if ((e = loc_below(t->hdr.top, K_REQ_SEEK, &start, &target)) < 0)
        return e;
    t->position = t->recstart = target;
    if (mode == K_SEEK_SETRECORD)
        *offset = target;
    t->rp = t->ep = nullptr;
    return 0;
}

SINT loc_textio(void *obj, K_IRQ *irq)
{
    LOC_TEXT *t = (LOC_TEXT *)obj;
    K_IOHDR *below = t->hdr.top;
    SINT result;

    switch (irq->type) {
    case K_REQ_READ:
        result = loc_readrec(t, irq);
        break;
    case K_REQ_WRITE:
        result = writeRecord(t, irq->first, *(UWORD *)irq->second);
        break;
    case K_REQ_CLOSE:
        result = loc_below(below, K_REQ_CLOSE, nullptr, nullptr);
        t->hdr.handler = k_closed;
        k_free(t);
        break;
    case K_REQ_SEEK:
        result = seekRecord(t, *(SWORD *)irq->first, (SLONG *)irq->second);
        break;
    default:
        return below->handler(below, irq);
    }
    return loc_done(irq, result);
}
