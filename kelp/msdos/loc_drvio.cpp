/* Drive lists: the letters of the host's drives, one per read. */
#include "loc_impl.h"
#include "dos_err.h"

SWORD loc_drvopen(void **handle, TEXT *, UINT)
{
    void *obj = nullptr;
    SWORD e = k_ioalloc(&obj, sizeof(LOC_DRV), loc_drvio);

    if (e < 0)
        return e;
    ((LOC_DRV *)obj)->next = 1;
    *handle = obj;
    return 0;
}

/* A drive is listed when the host knows it and, when several letters
   name one physical drive, under the letter currently in use. */
static int accepted(UWORD d)
{
    K_REGS r = k_regs(DOS_AX(DOS_FN_IOCTL, DOS_IOCTL_GETMAP), d);

    k_intraw(&r);
    if (r.carry)
        return r.ax == DOS_E_FUNCTION;   /* a host without the drive map */
    return (r.ax & 0xFF) == 0 || (r.ax & 0xFF) == d;
}

SINT loc_drvio(void *obj, K_IRQ *irq)
{
    LOC_DRV *v = (LOC_DRV *)obj;
    TEXT *out = (TEXT *)irq->first;

    if (irq->type != K_REQ_READ)
        return k_ioroot(obj, irq);
    while (v->next < 27) {
        UWORD d = v->next++;
        if (accepted(d)) {
            out[0] = (TEXT)('A' + d - 1);
            out[1] = ':';
            out[2] = 0;
            return loc_done(irq, 0);
        }
    }
    return loc_done(irq, K_ERR_EOF);
}
