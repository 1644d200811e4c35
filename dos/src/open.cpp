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
    unsigned access = r->ax & DOS_ACCESS_MASK;
    unsigned share = r->ax & DOS_SHARE_MASK;
    if (access > DOS_ACCESS_BOTH || (r->ax & DOS_ACCESS_RESERVED) || share > DOS_SHARE_DENYNONE)
        return DOS_E_ACCCODE;  /* invalid access or sharing code */
    DosName n;
    int e = dos_name_found(r->ds, &n);
    if (e)
        return e;
    if (!S_ISREG(n.st.st_mode))
        return DOS_E_ACCESS;  /* a directory or a host device */
    if (access != DOS_ACCESS_READ && dos_readonly(&n.st))
        return DOS_E_ACCESS;
    /* Writing a file open through another handle only when sharing is
       asked for: the way a create never cuts one. */
    if (access != DOS_ACCESS_READ && share != DOS_SHARE_DENYNONE &&
        dos_handle_busy(n.st.st_dev, n.st.st_ino))
        return DOS_E_ACCESS;
    if (!dos_handle_free())
        return DOS_E_TOOMANY;
    /* The file is opened through its directory, which the handle keeps
       (where a descriptor is left for it). */
    int dir = dos_dir_open(&n);
    const int oflags = flags[access] | O_NONBLOCK | O_CLOEXEC | O_NOCTTY;
    int fd = dir >= 0 ? openat(dir, n.host + n.leaf, oflags) : open(n.host, oflags);
    if (fd < 0 && errno == EMFILE && dir >= 0) {
        close(dir);
        dir = -1;
        fd = open(n.host, oflags);
    }
    if (fd < 0) {
        e = dos_errno(errno);
        if (dir >= 0)
            close(dir);
        return e;
    }
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        if (dir >= 0)
            close(dir);
        return DOS_E_ACCESS;
    }
    fcntl(fd, F_SETFL, 0);     /* the open's only status flag was O_NONBLOCK */
    int h = dos_handle_take(fd, (int)access, dir, n.host + n.leaf, &st);
    if (h < 0) {
        close(fd);
        if (dir >= 0)
            close(dir);
        return DOS_E_TOOMANY;
    }
    r->ax = (uint16_t)h;
    return 0;
}
