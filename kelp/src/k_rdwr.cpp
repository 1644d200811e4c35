/* The calls on a handle: each is one request waited for with k_iow. */
#include "k_file.h"

/* The count comes back as the result, so a read may not ask for more
   than a result can carry without looking like an error code. */
SINT k_read(void *h, void *buf, UINT len)
{
    UWORD count = len;
    SINT r;

    if (len > 0x7FFF)
        return K_ERR_ARGS;
    r = k_iow(h, K_REQ_READ, buf, &count);
    return r < 0 ? r : (SINT)count;
}

SINT k_write(void *h, void *buf, UINT len)
{
    UWORD count = len;

    return k_iow(h, K_REQ_WRITE, buf, &count);
}

SINT k_seek(void *h, SINT mode, SLONG *offset)
{
    return k_iow(h, K_REQ_SEEK, &mode, offset);
}

SINT k_close(void *h)
{
    return h ? k_iow(h, K_REQ_CLOSE) : 0;
}
