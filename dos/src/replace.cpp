/* E6h, an extension of this host: rename, replacing. MS-DOS's rename
   (56h) refuses an existing new name, so a finished file cannot take the
   place of an older one in one step through it.

   AL = 00h: whether the file named at DS:DX could be replaced: error 5
   for a symbolic link that leads nowhere (a create through it would make
   a file the user never named) or that may not be followed (below), else
   success with CX 1 when nothing is under the name in any case, 0 when
   an entry is. The chain of links under the name is recorded; the
   scratch file named next (E5h) keeps it.

   AL = 01h: put the file of handle BX in place of the name at DS:DX (a
   last component alone, matched ignoring case) in the directory the file
   was opened in, and close the handle. An existing entry keeps its own
   case and is replaced in one rename, so the name always holds the old
   file or the new one; other case variants are left alone. The new file
   takes the old one's permission bits, and its owner and group where the
   process may set them, and its data is flushed to the disk first, so
   that after a crash the name holds one of the two whole. A new name is
   not flushed: no older data can be lost. A symbolic link under the name
   stays: the file it leads to is replaced, by a rename when it lies on
   the file system of the handle's directory, else by a copy made beside
   it and renamed there. The handle is closed whatever the outcome; on a
   failure the name is as it was and the file of the handle stays where
   it is, under its own name. Errors: 6 an invalid handle or a device; 3
   a name with a directory; 5 a link to a directory or leading nowhere,
   a directory or device under the name, a link not checked; 29 a failed
   flush, close or rename for want of room or by an I/O error.

   Links are followed only where another user cannot have put them to
   make this process write a file it never named: each link of the chain
   must be one that the kernel's protected_symlinks would let this
   process follow (in a sticky world-writable directory, a link owned by
   the process's user or by the directory's owner), whatever that setting
   is, and the replacement follows a link only when the scratch file's
   record holds the chain the check found under that name, link for link
   (device, inode and text). */
#include "dos_files.h"
#include <errno.h>
#include <fcntl.h>
#include <stddef.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

/* Whether the link st of the directory open as dir may be followed, by
   the kernel's rule for protected symbolic links; *d is the directory. */
static int safeLink(int dir, const struct stat *st, struct stat *d)
{
    if (fstat(dir, d) != 0)
        return 0;
    if ((d->st_mode & (S_ISVTX | S_IWOTH)) != (S_ISVTX | S_IWOTH))
        return 1;
    return st->st_uid == geteuid() || st->st_uid == d->st_uid;
}

/* Follows the symbolic links from the entry leaf of directory *dir (not
   owned by the caller when *owned is 0) to the entry they lead to: *dir
   and leaf then name it, *st is that entry, and the result is 1 when it
   exists, 0 when the name is free, or minus the host error. *st holds
   the entry leaf already when its st_mode is not 0. With rec, the chain
   is recorded there; else it must be want's (none when want is null),
   though a plain entry under the name itself is taken as it is. */
static int follow(int *dir, int *owned, char *leaf, size_t leafsz, struct stat *st,
                  DosChain *rec, const DosChain *want)
{
    for (unsigned i = 0;; i++) {
        if (i == 0 && st->st_mode != 0) {
            /* looked at already */
        } else if (fstatat(*dir, leaf, st, AT_SYMLINK_NOFOLLOW) != 0) {
            return errno == ENOENT ? (i ? -DOS_E_ACCESS : 0) : -dos_errno(errno);
        }
        if (!S_ISLNK(st->st_mode)) {
            if (rec)
                rec->count = i;
            else if (i > 0 && i != want->count)
                return -DOS_E_ACCESS;   /* not the chain checked */
            return 1;
        }
        if (i == DOS_CHAIN_LINKS)
            return -DOS_E_NOPATH;
        struct stat d;
        if (!safeLink(*dir, st, &d))
            return -DOS_E_ACCESS;
        if (!rec && (want == nullptr || i >= want->count ||
                     (i == 0 && (d.st_dev != want->dirdev || d.st_ino != want->dirino ||
                                 !dos_samename(leaf, want->leaf)))))
            return -DOS_E_ACCESS;       /* a link the check did not find */
        char to[DOS_HOSTMAX * 4];
        ssize_t k = readlinkat(*dir, leaf, to, sizeof to - 1);
        if (k <= 0 || (size_t)k >= sizeof to - 1)
            return -DOS_E_ACCESS;
        to[k] = '\0';
        if (rec) {
            if (rec->used + (size_t)k > sizeof rec->text)
                return -DOS_E_ACCESS;
            if (i == 0) {
                rec->dirdev = d.st_dev;
                rec->dirino = d.st_ino;
                size_t ll = strlen(leaf);
                if (ll >= sizeof rec->leaf)
                    return -DOS_E_ACCESS;
                memcpy(rec->leaf, leaf, ll + 1);
            }
            rec->link[i].dev = st->st_dev;
            rec->link[i].ino = st->st_ino;
            rec->link[i].off = (unsigned)rec->used;
            rec->link[i].len = (unsigned)k;
            memcpy(rec->text + rec->used, to, (size_t)k);
            rec->used += (size_t)k;
        } else if (want->link[i].dev != st->st_dev || want->link[i].ino != st->st_ino ||
                   want->link[i].len != (unsigned)k ||
                   memcmp(want->text + want->link[i].off, to, (size_t)k) != 0) {
            return -DOS_E_ACCESS;       /* another link than the one checked */
        }
        char *slash = strrchr(to, '/');
        const char *base = slash ? slash + 1 : to;
        size_t bl = strlen(base);
        if (bl == 0 || bl >= leafsz || strcmp(base, ".") == 0 || strcmp(base, "..") == 0)
            return -DOS_E_ACCESS;   /* leads to a directory */
        int next;
        if (slash) {
            *slash = '\0';
            next = openat(*dir, to[0] ? to : "/", O_PATH | O_DIRECTORY | O_CLOEXEC);
            if (next < 0)
                return errno == ENOENT || errno == ENOTDIR ? -DOS_E_ACCESS : -dos_errno(errno);
            if (*owned)
                close(*dir);
            *dir = next;
            *owned = 1;
        }
        memmove(leaf, base, bl + 1);
    }
}

/* The chain the last check recorded, until the scratch file takes it. */
static DosChain checked;

void dos_chain_take(DosChain *into)
{
    into->valid = checked.valid;
    if (checked.valid)
        memcpy(into, &checked, offsetof(DosChain, text) + checked.used);
    checked.valid = 0;
}

static int canReplace(DOS_REGS *r)
{
    DosName n;
    checked.valid = 0;
    int e = dos_name(r->ds, &n, DOS_NAME_NEW);
    if (e)
        return e;
    if (n.entry && !n.plain) {
        /* a link, or an entry not looked at as it is: the chain under
           the name, each link one that may be followed */
        const char *name = n.host + n.leaf;
        char leaf[DOS_NAMEMAX];
        size_t len = strlen(name);
        if (len >= sizeof leaf)
            return DOS_E_ACCESS;
        memcpy(leaf, name, len + 1);
        int dir = dos_dir_open(&n), owned = 1;
        if (dir < 0)
            return dos_errno(errno);
        struct stat st;
        st.st_mode = 0;
        checked.count = 0;
        checked.used = 0;
        int x = follow(&dir, &owned, leaf, sizeof leaf, &st, &checked, nullptr);
        close(dir);
        if (x < 0)
            return n.found ? -x : DOS_E_ACCESS;   /* (leading nowhere, as always) */
        checked.valid = checked.count > 0;
    }
    if (n.entry && !n.found)
        return DOS_E_ACCESS;
    r->cx = n.entry ? 0 : 1;
    return 0;
}

/* The old file's permission bits on the file open as fd, and its owner
   and group where this process may give them (a change of owner clears
   set-id bits, so it comes first). */
static void keepMode(int fd, const struct stat *old)
{
    struct stat st;
    if (fstat(fd, &st) != 0)
        return;
    if ((st.st_uid != old->st_uid || st.st_gid != old->st_gid) &&
        fchown(fd, old->st_uid, old->st_gid) != 0)
        (void)fchown(fd, (uid_t)-1, old->st_gid);
    if ((st.st_mode & 07777) != (old->st_mode & 07777))
        (void)fchmod(fd, old->st_mode & 07777);
}

/* Copies the file leaf of directory from into a new file beside the
   entry to of directory dir, under the same name leaf, and renames it
   over to: 0, or the host error (nothing is left of the copy then). old
   is the entry replaced, or null for a new name. */
static int copyOver(int from, const char *leaf, int dir, const char *to, const struct stat *old)
{
    int in = openat(from, leaf, O_RDONLY | O_CLOEXEC);
    if (in < 0)
        return dos_errno(errno);
    struct stat mine;
    int out = -1;
    if (fstat(in, &mine) == 0)
        out = openat(dir, leaf, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mine.st_mode & 0777);
    if (out < 0) {
        int e = dos_wrerrno(errno);
        close(in);
        return e;
    }
    int e = 0;
    static char buf[65536];
    for (;;) {
        ssize_t n = read(in, buf, sizeof buf);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            e = n < 0 ? dos_errno(errno) : 0;
            break;
        }
        for (ssize_t sent = 0; sent < n && !e;) {
            ssize_t w = write(out, buf + sent, (size_t)(n - sent));
            if (w < 0 && errno != EINTR)
                e = dos_wrerrno(errno);
            else if (w > 0)
                sent += w;
        }
        if (e)
            break;
    }
    close(in);
    if (!e && old) {
        keepMode(out, old);
        if (fdatasync(out) != 0)
            e = dos_wrerrno(errno);
    }
    if (close(out) != 0 && !e && errno != EINTR)
        e = dos_wrerrno(errno);
    if (!e && renameat(dir, leaf, dir, to) != 0)
        e = dos_wrerrno(errno);
    if (e)
        unlinkat(dir, leaf, 0);
    return e;
}

/* The steps of AL = 01h on an open handle h; the handle is closed by the
   caller. */
static int replace(DosHandle *h, const char *name)
{
    size_t len = strnlen(name, DOS_NAMEMAX);
    if (len == 0 || len >= DOS_NAMEMAX)
        return DOS_E_NOFILE;
    if (strpbrk(name, "\\/:") != nullptr)
        return DOS_E_NOPATH;
    if (h->dirfd < 0)
        return DOS_E_ACCESS;
    char leaf[DOS_NAMEMAX], hit[DOS_NAMEMAX];
    memcpy(leaf, name, len + 1);
    if (strpbrk(leaf, "*?") != nullptr || strcmp(leaf, ".") == 0 || strcmp(leaf, "..") == 0)
        return DOS_E_NOFILE;
    if (len > 1 && leaf[len - 1] == '.')
        leaf[--len] = '\0';            /* "NAME." is NAME without an extension */
    struct stat old;
    int gone;
    int m = dos_lookup(h->dirfd, "", leaf, hit, sizeof hit, &old, &gone, 1);
    if (m < 0)
        return -m;
    if (m)
        memcpy(leaf, hit, len + 1);
    /* (nothing under the name in any case: the lookup looked already) */
    int dir = h->dirfd, owned = 0;
    int e = 0;
    int exists = m ? follow(&dir, &owned, leaf, sizeof leaf, &old, nullptr, dos_scratch_chain(h)) : 0;
    if (exists < 0)
        e = -exists;
    else if (exists && !S_ISREG(old.st_mode))
        e = DOS_E_ACCESS;
    if (!e && exists) {
        keepMode(h->fd, &old);
        if (fdatasync(h->fd) != 0)
            e = dos_wrerrno(errno);
    }
    if (h->written)
        dos_attr_changed(h->fd);
    int fd = h->fd;
    h->fd = -1;
    if (close(fd) != 0 && !e && errno != EINTR)
        e = dos_wrerrno(errno);
    if (!e && renameat(h->dirfd, h->leaf, dir, leaf) != 0) {
        if (errno == EXDEV) {
            e = copyOver(h->dirfd, h->leaf, dir, leaf, exists ? &old : nullptr);
            if (!e)
                unlinkat(h->dirfd, h->leaf, 0);
        } else {
            e = dos_wrerrno(errno);
        }
    }
    if (!e)
        dos_names_made(leaf);
    if (owned)
        close(dir);
    return e;
}

int dos_fn_replace(DOS_REGS *r)
{
    if ((r->ax & 0xFF) == DOS_REPLACE_CHECK)
        return canReplace(r);
    if ((r->ax & 0xFF) != DOS_REPLACE_DO)
        return DOS_E_FUNCTION;
    DosHandle *h = dos_handle(r->bx);
    if (h == nullptr || h->device)
        return DOS_E_HANDLE;
    int e = replace(h, r->ds ? (const char *)r->ds : "");
    if (h->fd >= 0)
        close(h->fd);
    dos_handle_release(h);
    return e;
}
