/* 42h: move the file pointer of handle BX by CX:DX from the start (AL 0),
   the current position (1) or the end (2); DX:AX is the new position. */
#include "dos_files.h"
#include <errno.h>
#include <unistd.h>

int dos_fn_lseek(DOS_REGS *r)
{
    DosHandle *h = dos_handle(r->bx);
    if (h == nullptr)
        return DOS_E_HANDLE;
    unsigned mode = r->ax & 0xFF;
    if (mode > 2)
        return DOS_E_FUNCTION;
    h->streak = 0;             /* a read after it reads at a new position */
    uint32_t raw = ((uint32_t)r->cx << 16) | r->dx;
    long long pos;
    if (h->fd < 0 || (h->device && lseek(h->fd, 0, SEEK_CUR) < 0)) {
        pos = 0;                /* a character device has no position */
    } else {
        long long base = 0;
        if (mode != 0) {
            off_t b = lseek(h->fd, 0, mode == 1 ? SEEK_CUR : SEEK_END);
            if (b < 0)
                return dos_errno(errno);
            base = b;
        }
        pos = mode == 0 ? (long long)raw : base + (int32_t)raw;
        if (pos < 0 || pos > 0xFFFFFFFFLL)
            return DOS_E_SEEK;
        /* (a move by nothing from the position or the end is there) */
        if ((mode == 0 || pos != base) && lseek(h->fd, (off_t)pos, SEEK_SET) < 0)
            return dos_errno(errno);
    }
    r->ax = (uint16_t)pos;
    r->dx = (uint16_t)(pos >> 16);
    return 0;
}
