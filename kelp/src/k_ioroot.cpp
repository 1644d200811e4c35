/* The root request handler, and the handler of a closed object. */
#include "k_io.h"
#include "k_err.h"
#include "k_alloc.h"

// Finishes close, no-op, hook and unhook requests by storing 0 in the status word before
// signalling, so the woken k_waitstat sees it changed; an unknown type returns K_ERR_BADIO
// unsignalled, and k_ioc then does both.
static SINT done(K_IRQ *irq)
{
    *irq->status = 0;
    k_iosignal();
    return 0;
}

SINT k_ioroot(void *obj, K_IRQ *irq)
{
    K_IOHDR *o = (K_IOHDR *)obj;
    K_IOHDR *layer;
    SINT r = K_ERR_BADIO;

    switch (irq->type) {
    case 0:
        k_panic(K_PANIC_NOREQ);
        break;
    case K_REQ_CLOSE:
        o->handler = k_closed;
        k_free(o);
        r = done(irq);
        break;
    case K_REQ_NOP:
        r = done(irq);
        break;
    case K_REQ_HOOK:
        layer = (K_IOHDR *)irq->first;
        layer->top = o->top;
        o->top = layer;
        r = done(irq);
        break;
    case K_REQ_UNHOOK:
        // With nothing hooked, top is the object itself, as k_ioalloc set it, so this changes
        // nothing.
        o->top = o->top->top;
        r = done(irq);
        break;
    }
    return r;
}

SINT k_closed(void *, K_IRQ *)
{
    k_panic(K_PANIC_CLOSED);
    return K_ERR_BADIO;
}
