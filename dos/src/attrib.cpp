/* File attributes. Read-only is the absence of write permission for the
   owner; hidden, system and archive are kept in an extended attribute
   of the file. Where the file system keeps none, a file reports archive
   set and hidden and system clear. */
#include "dos_files.h"
#include <errno.h>
#include <sys/xattr.h>

static const char XNAME[] = "user.dos.attrib";
#define KEPT (DOS_A_HIDDEN | DOS_A_SYSTEM | DOS_A_ARCH)

/* The bits an entry reports when nothing is recorded for it. */
static uint8_t plain(const struct stat *st)
{
    return S_ISDIR(st->st_mode) ? 0 : DOS_A_ARCH;
}

uint8_t dos_attr_get(const char *path, const struct stat *st)
{
    uint8_t a = plain(st), kept;
    if (getxattr(path, XNAME, &kept, 1) == 1)
        a = kept & KEPT;
    if (S_ISDIR(st->st_mode))
        a |= DOS_A_DIR;
    if (!(st->st_mode & S_IWUSR))
        a |= DOS_A_RDONLY;
    return a;
}

int dos_attr_keep(const char *path, const struct stat *st, uint8_t attr)
{
    uint8_t want = attr & KEPT;
    if (want == plain(st)) {
        if (removexattr(path, XNAME) == 0 || errno == ENODATA || errno == ENOTSUP)
            return 0;
    } else if (setxattr(path, XNAME, &want, 1, 0) == 0) {
        return 0;
    }
    return errno == ENOTSUP ? DOS_E_ACCESS : dos_wrerrno(errno);
}

void dos_attr_changed(int fd)
{
    uint8_t kept;
    if (fgetxattr(fd, XNAME, &kept, 1) == 1 && !(kept & DOS_A_ARCH)) {
        kept = (uint8_t)((kept & KEPT) | DOS_A_ARCH);
        fsetxattr(fd, XNAME, &kept, 1, 0);
    }
}

/* 43h: AL 0 reads the attributes of the entry named at DS:DX into CX;
   AL 1 sets them from CX. */
int dos_fn_attrib(DOS_REGS *r)
{
    unsigned op = r->ax & 0xFF;
    if (op > 1)
        return DOS_E_FUNCTION;
    DosName n;
    int e = dos_name_found(r->ds, &n);
    if (e)
        return e;
    if (op == 0) {
        r->cx = dos_attr_get(n.host, &n.st);
        return 0;
    }
    uint8_t a = (uint8_t)r->cx;
    if (r->cx & ~(unsigned)(DOS_A_RDONLY | DOS_A_HIDDEN | DOS_A_SYSTEM | DOS_A_DIR | DOS_A_ARCH))
        return DOS_E_ACCESS;
    if ((a & DOS_A_DIR) && !S_ISDIR(n.st.st_mode))
        return DOS_E_ACCESS;
    e = dos_attr_keep(n.host, &n.st, a);
    if (e)
        return e;
    mode_t m = n.st.st_mode & 07777;
    mode_t w = (a & DOS_A_RDONLY) ? (m & ~(mode_t)0222) : (m | S_IWUSR);
    if (w != m && chmod(n.host, w) != 0)
        return dos_errno(errno);
    return 0;
}

int dos_readonly(const struct stat *st)
{
    return !S_ISDIR(st->st_mode) && !(st->st_mode & S_IWUSR);
}
