/* 57h: AL 0 reads the modification date (DX) and time (CX) of handle BX;
   AL 1 sets them. */
#include "dos_files.h"
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>

int dos_fn_filetime(DOS_REGS *r)
{
    unsigned op = r->ax & 0xFF;
    if (op > 1)
        return DOS_E_FUNCTION;
    DosHandle *h = dos_handle(r->bx);
    if (h == nullptr)
        return DOS_E_HANDLE;
    if (op == 1) {
        if (h->device)
            return 0;
        struct timespec ts[2];
        ts[0].tv_sec = 0;
        ts[0].tv_nsec = UTIME_OMIT;
        ts[1].tv_sec = dos_time_unpack(r->dx, r->cx);
        ts[1].tv_nsec = 0;
        return futimens(h->fd, ts) == 0 ? 0 : dos_errno(errno);
    }
    struct stat st;
    time_t t = time(nullptr);
    if (h->fd >= 0 && fstat(h->fd, &st) == 0)
        t = st.st_mtime;
    dos_time_pack(t, &r->dx, &r->cx);
    return 0;
}
