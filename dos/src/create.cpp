/* 3Ch create (an existing file is cut to length 0) and 5Bh create new
   (an existing name is refused): the file named at DS:DX with the
   attributes of CX, opened for reading and writing; AX is the handle.
   A file open through another handle is never cut: error 5. An existing
   character device (a name linked to one) is opened as it is, the way a
   create of a device name reaches the device. */
#include "dos_files.h"
#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <unistd.h>

/* The file the last create made, and its name as given. */
static struct {
    DosWindow window;
    int handle = -1, fd;
    char name[DOS_NAMEMAX];
} made;

int dos_made_through(const void *p)
{
    const char *name = (const char *)p;
    DosHandle *h = made.handle >= 0 ? dos_handle((unsigned)made.handle) : nullptr;
    if (h == nullptr || name == nullptr || h->fd != made.fd || !dos_window_holds(&made.window) ||
        strncmp(name, made.name, DOS_NAMEMAX) != 0)
        return -1;
    return made.handle;
}

static int create(DOS_REGS *r, int fresh)
{
    uint8_t attr = (uint8_t)r->cx;
    if (r->cx & ~(unsigned)(DOS_A_RDONLY | DOS_A_HIDDEN | DOS_A_SYSTEM | DOS_A_ARCH))
        return DOS_E_ACCESS;  /* a volume label or a directory */
    DosName n;
    int e = dos_name(r->ds, &n, fresh ? DOS_NAME_NEW | DOS_NAME_EXCL : DOS_NAME_NEW);
    if (e)
        return e;
    if (n.entry && fresh)
        return DOS_E_EXISTS;
    int dev = n.found && S_ISCHR(n.st.st_mode);
    if (n.entry && (!n.found || !(S_ISREG(n.st.st_mode) || dev) || dos_readonly(&n.st)))
        return DOS_E_ACCESS;
    if (n.found && dos_handle_busy(n.st.st_dev, n.st.st_ino))
        return DOS_E_ACCESS;
    if (!dos_handle_free())
        return DOS_E_TOOMANY;
    mode_t mode = (attr & DOS_A_RDONLY) ? 0444 : 0666;
    /* The file is made in its directory as found now, which the handle
       keeps: later steps on the handle happen there. */
    int dir = dos_dir_open(&n);
    if (dir < 0)
        return dos_errno(errno);
    const int oflags = O_RDWR | O_CREAT | (fresh ? O_EXCL : O_TRUNC) | O_NONBLOCK | O_CLOEXEC |
                       O_NOCTTY;
    const char *leaf = n.host + n.leaf;
    int fd = openat(dir, leaf, oflags, mode);
    if (fd < 0) {
        e = dos_wrerrno(errno);
        close(dir);
        return e;
    }
    struct stat st;
    if (fstat(fd, &st) != 0)
        e = dos_errno(errno);
    else if (!dev && n.found && (attr & DOS_A_RDONLY))
        e = fchmod(fd, st.st_mode & 07555) != 0 ? dos_errno(errno) : 0;
    if (e == 0 && !dev)
        e = dos_attr_keep(n.host, &st, attr | DOS_A_ARCH);
    int h = e ? -1 : dos_handle_take(fd, DOS_ACCESS_BOTH, dir, leaf, &st);
    if (h < 0) {
        close(fd);
        if (!n.found)
            unlinkat(dir, leaf, 0);
        close(dir);
        return e ? e : DOS_E_TOOMANY;
    }
    fcntl(fd, F_SETFL, 0);     /* the open's only status flag was O_NONBLOCK */
    dos_names_made(leaf);
    made.handle = -1;
    size_t nl = strnlen((const char *)r->ds, DOS_NAMEMAX);
    if (!dev && S_ISREG(st.st_mode) && nl < DOS_NAMEMAX) {
        memcpy(made.name, r->ds, nl + 1);
        made.handle = h;
        made.fd = fd;
        dos_window_take(&made.window);
    }
    r->ax = (uint16_t)h;
    return 0;
}

int dos_fn_create(DOS_REGS *r) { return create(r, 0); }
int dos_fn_createnew(DOS_REGS *r) { return create(r, 1); }
