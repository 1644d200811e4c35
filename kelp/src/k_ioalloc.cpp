/* Allocating an I/O object. */
#include "k_io.h"
#include "k_alloc.h"
#include "k_buf.h"

SINT k_ioalloc(void **handle, UINT size, K_IOHANDLER handler)
{
    K_IOHDR *o;

    if (size < sizeof(K_IOHDR))     /* the header itself would not fit */
        return K_ERR_ARGS;
    if (!(o = (K_IOHDR *)k_alloc(size)))
        return K_ERR_NOMEM;
    k_zfil(o, size);
    o->top = o;
    o->handler = handler;
    *handle = o;
    return 0;
}
