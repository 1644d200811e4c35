/* The handle on the list of registered filing systems (format 0x60):
   each record's prefix once, in list order, then -36. */
#include "k_dev.h"
#include "k_buf.h"

typedef struct FSLIST {
    K_IOHDR hdr;
    KFSYS *cursor;
} FSLIST;

SINT openFsysList(void **handle)
{
    void *h;
    SINT r = k_ioalloc(&h, sizeof(FSLIST), readFsysList);

    if (r == 0) {
        ((FSLIST *)h)->cursor = fsysList;
        *handle = h;
    }
    return r;
}

SINT readFsysList(void *obj, K_IRQ *irq)
{
    FSLIST *l = (FSLIST *)obj;
    KFSYS *fs = l->cursor;

    if (irq->type != K_REQ_READ)
        return k_ioroot(obj, irq);
    if (!fs) {
        *irq->status = K_ERR_EOF;
    } else {
        k_scpy((TEXT *)irq->first, fs->name);
        l->cursor = fs->next;
        if (irq->second)
            fs->ops.ninfo((K_NINFO *)irq->second);
        *irq->status = 0;
    }
    k_iosignal();
    return 0;
}
