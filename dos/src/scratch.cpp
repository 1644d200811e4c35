/* E5h, an extension of this host: the scratch file of a run, a file to
   remove should the process end before it has been put in place.

   AL = 00h: the file named at DS:DX is the scratch file (in place of any
   named before). Its directory is held from now on: the directory of the
   handle it is open through (shared with the handle, and handed over
   when the handle goes), else the one it is found in now; and so is the
   file itself, by its device and inode. The record keeps the chain of
   links the last check of a name (E6h 00h) found, which the replacement
   through this file's handle may follow.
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
    int shared;           /* dirfd is a handle's, closed by it or handed over */
    char leaf[DOS_NAMEMAX];
    dev_t dev;
    ino_t ino;
    DosChain chain;       /* the links the check found under the name it is to take */
} scratch;

static void forget(void)
{
    scratch.chain.valid = 0;
    if (scratch.dirfd >= 0 && !scratch.shared)
        close(scratch.dirfd);
    scratch.dirfd = -1;
    scratch.shared = 0;
}

int dos_scratch_adopt(int dirfd)
{
    if (scratch.dirfd != dirfd || !scratch.shared)
        return 0;
    scratch.shared = 0;
    return 1;
}

static int name(DOS_REGS *r)
{
    const char *leaf;
    dev_t dev;
    ino_t ino;
    int dir = -1, shared = 0;
    DosName n;
    /* The file a create has just made under this very name: the one its
       handle holds, with no look at the name. */
    int made = dos_made_through(r->ds);
    if (made >= 0) {
        DosHandle *h = dos_handle((unsigned)made);
        leaf = h->leaf;
        dev = h->dev;
        ino = h->ino;
        dir = h->dirfd;
        shared = dir >= 0;
    } else {
        int e = dos_name_found(r->ds, &n);
        if (e)
            return e;
        if (!S_ISREG(n.st.st_mode))
            return DOS_E_ACCESS;
        leaf = n.host + n.leaf;
        dev = n.st.st_dev;
        ino = n.st.st_ino;
        for (unsigned i = DOS_STDHANDLES; i < DOS_HANDLES && dir < 0; i++) {
            DosHandle *h = dos_handle(i);
            if (h && !h->device && h->dirfd >= 0 && h->dev == dev && h->ino == ino) {
                dir = h->dirfd;
                shared = 1;
                leaf = h->leaf;
            }
        }
    }
    if (dir < 0)
        dir = dos_dir_open(&n);
    if (dir < 0)
        return dos_errno(errno);
    size_t len = strlen(leaf);
    if (len >= sizeof scratch.leaf) {
        if (!shared)
            close(dir);
        return DOS_E_NOPATH;
    }
    forget();
    scratch.dirfd = dir;
    scratch.shared = shared;
    memcpy(scratch.leaf, leaf, len + 1);
    scratch.dev = dev;
    scratch.ino = ino;
    dos_chain_take(&scratch.chain);
    return 0;
}

const DosChain *dos_scratch_chain(const DosHandle *h)
{
    if (scratch.dirfd < 0 || !scratch.chain.valid || h->dev != scratch.dev || h->ino != scratch.ino)
        return nullptr;
    return &scratch.chain;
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
