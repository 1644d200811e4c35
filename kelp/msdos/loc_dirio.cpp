/* Directory lists: the entries of a directory that match a pattern, one
   per read, each with its information on request. */
#include "loc_impl.h"
#include "k_alloc.h"

SWORD loc_diropen(void **handle, TEXT *name, UINT)
{
    TEXT work[LOC_WORK];
    void *obj = nullptr;
    LOC_DIR *d;
    UINT n;
    SWORD e;

    /* Only a merged name is described by _PF. */
    if (!loc_merged(name))
        return K_ERR_NAME;
    if ((e = loc_work(work, name)) < 0)
        return e;
    n = loc_boundlen(work, LOC_WORK - 1);
    if (_PF.name == 0 && _PF.ext == 0) {
        if (n + 3 > LOC_WORK - 1)
            return K_ERR_NAME;
        k_scpy(work + n, "*.*");
    }
    if ((e = k_ioalloc(&obj, sizeof(LOC_DIR), loc_dirio)) < 0)
        return e;
    d = (LOC_DIR *)obj;
    d->pending = loc_find(work, &d->dta, 0);
    /* Nothing matching is an empty list, not a failure. */
    if (d->pending < 0 && d->pending != K_ERR_NOFILE) {
        e = d->pending;
        k_free(obj);
        return e;
    }
    *handle = obj;
    return 0;
}

SINT loc_dirio(void *obj, K_IRQ *irq)
{
    LOC_DIR *d = (LOC_DIR *)obj;
    SINT result = 0;
    UINT n;

    switch (irq->type) {
    case K_REQ_READ:
        if (d->pending < 0) {
            result = d->pending == K_ERR_NOFILE ? K_ERR_EOF : d->pending;
            break;
        }
        n = loc_boundlen(d->dta.name, sizeof d->dta.name - 1);
        k_bcpy(irq->first, d->dta.name, n);
        ((TEXT *)irq->first)[n] = 0;
        if (irq->second)
            loc_dofinfo(&d->dta, (K_INFO *)irq->second);
        d->pending = loc_find(nullptr, &d->dta, 0);
        break;
    case K_REQ_CLOSE:
        d->hdr.handler = k_closed;
        k_free(obj);
        break;
    default:
        return k_ioroot(obj, irq);
    }
    return loc_done(irq, result);
}
