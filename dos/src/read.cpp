/* 3Fh: read CX bytes from handle BX into DS:DX; AX is the count read,
   0 at end of file. The console gives at most 256 bytes per call. A
   file read on is read ahead (buffers.cpp). */
#include "dos_files.h"
#include <errno.h>
#include <unistd.h>

#define CONSOLE_MAX 256

int dos_read(uint16_t handle, void *buf, uint16_t count, uint16_t *done)
{
    DosHandle *h = dos_handle(handle);
    if (h == nullptr)
        return DOS_E_HANDLE;
    if (h->access == DOS_ACCESS_WRITE)
        return DOS_E_ACCESS;
    size_t want = count;
    int limit = dos_short_limit(DOS_FN_READ);
    if (limit >= 0 && (size_t)limit < want)
        want = (size_t)limit;
    if (h->device && want > CONSOLE_MAX)
        want = CONSOLE_MAX;
    if (want > 0 && buf == nullptr)
        return DOS_E_ACCESS;
    size_t got = 0;
    int e;
    if (dos_buf_read(h, (char *)buf, want, &got, &e)) {
        *done = (uint16_t)got;
        return e;
    }
    if (h->fd >= 0) {
        char *p = (char *)buf;
        while (got < want) {
            ssize_t n = read(h->fd, p + got, want - got);
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0)
                h->streak = 0;
            if (n < 0 && errno == EIO)
                return dos_critical(DOS_CE_READ, 0);
            if (n < 0)
                return h->device ? DOS_E_ACCESS : dos_errno(errno);
            if (n == 0)
                break;
            got += (size_t)n;
            if (h->device)
                break;          /* one line or one chunk of the pipe */
        }
        if (!h->device)
            dos_buf_readdone(h, want, got);
    }
    *done = (uint16_t)got;
    return 0;
}

int dos_fn_read(DOS_REGS *r)
{
    return dos_read(r->bx, r->ds, r->cx, &r->ax);
}
