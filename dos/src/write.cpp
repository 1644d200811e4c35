/* 40h: write CX bytes from DS:DX to handle BX; AX is the count written.
   A full disk or an exceeded quota shows as a short count; in a write of
   buffered data (buffers.cpp), which the call that caused it reports,
   as error 29. CX = 0 on a file sets its length to the current
   position. The console takes each call as one write of the whole
   count, untranslated. */
#include "dos_files.h"
#include <errno.h>
#include <unistd.h>

static int setLength(int fd)
{
    off_t pos = lseek(fd, 0, SEEK_CUR);
    if (pos < 0 || ftruncate(fd, pos) != 0)
        return errno == EIO ? dos_critical(DOS_CE_WRITE, 1) : dos_errno(errno);
    return 0;
}

int dos_write(uint16_t handle, const void *buf, uint16_t count, uint16_t *done)
{
    DosHandle *h = dos_handle(handle);
    if (h == nullptr)
        return DOS_E_HANDLE;
    if (h->access == DOS_ACCESS_READ)
        return DOS_E_ACCESS;
    size_t want = count;
    int limit = dos_short_limit(DOS_FN_WRITE);
    if (limit >= 0 && (size_t)limit < want)
        want = (size_t)limit;
    *done = 0;
    if (count == 0 && h->device)
        return 0;
    if (!h->device)
        h->written = 1;
    if (count == 0) {
        int e = dos_buf_settle(h);
        h->streak = 0;
        return e ? e : setLength(h->fd);
    }
    if (h->fd < 0) {
        *done = (uint16_t)want;
        return 0;
    }
    if (want > 0 && buf == nullptr)
        return DOS_E_ACCESS;
    int e;
    if (want > 0 && dos_buf_write(h, (const char *)buf, want, &e)) {
        *done = (uint16_t)want;
        return e;
    }
    const char *p = (const char *)buf;
    size_t sent = 0;
    while (sent < want) {
        ssize_t n = write(h->fd, p + sent, want - sent);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == ENOSPC || errno == EDQUOT || errno == EFBIG))
            break;
        if (n < 0 && errno == EIO)
            return dos_critical(DOS_CE_WRITE, 1);
        if (n < 0)
            return h->device ? DOS_E_ACCESS : dos_errno(errno);
        sent += (size_t)n;
        if (h->device)
            break;
    }
    *done = (uint16_t)sent;
    return 0;
}

int dos_fn_write(DOS_REGS *r)
{
    return dos_write(r->bx, r->ds, r->cx, &r->ax);
}
