/* E5h, an extension of this host: the scratch file of a run, a file to
   remove should the process end before it has been put in place.

   AL = 00h: the file named at DS:DX is the scratch file (in place of any
   named before). Its directory is held from now on: the directory of the
   handle it is open through, else the one it is found in now; and so is
   the file itself, by its device and inode.
   AL = 01h: remove it now, from the directory held, if the entry there
   under its name is still that file; then forget it.
   AL = 02h: forget it.

   A directory moved away, or another made under its name, changes
   nothing: the removal reaches the file itself or nothing. */
#include "dos_files.h"
#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <unistd.h>

static struct {
    int dirfd = -1;
    char leaf[DOS_NAMEMAX];
    dev_t dev;
    ino_t ino;
} scratch;

static void forget(void)
{
    if (scratch.dirfd >= 0)
        close(scratch.dirfd);
    scratch.dirfd = -1;
}

static int name(DOS_REGS *r)
{
    DosName n;
    int e = dos_name_found(r->ds, &n);
    if (e)
        return e;
    if (!S_ISREG(n.st.st_mode))
        return DOS_E_ACCESS;
    const char *leaf = n.host + n.leaf;
    int dir = -1;
    for (unsigned i = DOS_STDHANDLES; i < DOS_HANDLES && dir < 0; i++) {
        DosHandle *h = dos_handle(i);
        if (h && !h->device && h->dirfd >= 0 && h->dev == n.st.st_dev && h->ino == n.st.st_ino) {
            dir = fcntl(h->dirfd, F_DUPFD_CLOEXEC, 0);
            leaf = h->leaf;
        }
    }
    if (dir < 0)
        dir = dos_dir_open(&n);
    if (dir < 0)
        return dos_errno(errno);
    size_t len = strlen(leaf);
    if (len >= sizeof scratch.leaf) {
        close(dir);
        return DOS_E_NOPATH;
    }
    forget();
    scratch.dirfd = dir;
    memcpy(scratch.leaf, leaf, len + 1);
    scratch.dev = n.st.st_dev;
    scratch.ino = n.st.st_ino;
    return 0;
}

static void removeNow(void)
{
    struct stat st;
    if (scratch.dirfd >= 0 && fstatat(scratch.dirfd, scratch.leaf, &st, AT_SYMLINK_NOFOLLOW) == 0 &&
        st.st_dev == scratch.dev && st.st_ino == scratch.ino) {
        dos_listings_changed();
        unlinkat(scratch.dirfd, scratch.leaf, 0);
    }
    forget();
}

int dos_fn_scratch(DOS_REGS *r)
{
    switch (r->ax & 0xFF) {
    case DOS_SCRATCH_NAME:   return name(r);
    case DOS_SCRATCH_REMOVE: removeNow(); return 0;
    case DOS_SCRATCH_FORGET: forget(); return 0;
    default:   return DOS_E_FUNCTION;
    }
}
