/* 3Dh: open the existing file named at DS:DX with the access of AL's low
   bits (0 read, 1 write, 2 both); AX is the new handle. Of the sharing
   bits only deny-none counts: without it a file already open through
   another handle is not opened for writing. */
#include "dos_files.h"
#include <errno.h>
#include <fcntl.h>
#include <unistd.h>

int dos_fn_open(DOS_REGS *r)
{
    static const int flags[3] = {O_RDONLY, O_WRONLY, O_RDWR};
    unsigned access = r->ax & 0x07;
    if (access > 2 || (r->ax & 0x08) || (r->ax & 0x70) > 0x40)
        return 12;              /* invalid access or sharing code */
    DosName n;
    int e = dos_name(r->ds, &n, 0);
    if (e)
        return e;
    if (!n.found)
        return 2;
    if (!S_ISREG(n.st.st_mode))
        return 5;               /* a directory or a host device */
    if (access != 0 && dos_readonly(&n.st))
        return 5;
    /* Writing a file open through another handle only when sharing is
       asked for: the way a create never cuts one. */
    if (access != 0 && (r->ax & 0x70) != 0x40 && dos_handle_busy(n.st.st_dev, n.st.st_ino))
        return 5;
    if (!dos_handle_free())
        return 4;
    int fd = open(n.host, flags[access] | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return dos_errno(errno);
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        return 5;
    }
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    int h = dos_handle_take(fd, (int)access);
    if (h < 0) {
        close(fd);
        return 4;
    }
    r->ax = (uint16_t)h;
    return 0;
}
