/* 3Eh: close a handle. A standard device only gives up its entry: the
   host's own descriptors stay open for the rest of the process. A close
   that fails is a failed write (the data may not have reached the disk);
   the handle is closed all the same. */
#include "dos_files.h"
#include <errno.h>
#include <unistd.h>

int dos_fn_close(DOS_REGS *r)
{
    DosHandle *h = dos_handle(r->bx);
    if (h == nullptr)
        return DOS_E_HANDLE;
    int e = 0;
    if (h->written)
        dos_attr_changed(h->fd);
    if (!h->device && close(h->fd) != 0 && errno != EINTR)
        e = dos_wrerrno(errno);
    dos_handle_release(h);
    return e;
}
