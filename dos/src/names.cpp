/* DOS names to host paths. Drive C: is the host's root, D: (where it
   exists) the working directory as it was at start; a name without a
   leading backslash starts in its drive's current directory. Components
   are matched ignoring case, one directory at a time: a name as given
   first, then in a kept listing of its directory, else in its other
   cases one by one where that costs less than a listing, else in a
   listing read now. */
#include "dos_files.h"
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

int dos_samename(const char *a, const char *b)
{
    for (; *a && *b; a++, b++)
        if (dos_upper((unsigned char)*a) != dos_upper((unsigned char)*b))
            return 0;
    return *a == *b;
}

static int isSep(int c) { return c == '\\' || c == '/'; }

/* Characters a DOS name component may not hold (wildcards apart): the
   parse lets every other one through, and the host allows them. */
static int badChar(int c) { return c < 0x20 || c == 0x7F; }

/* A component of dots only, other than "." and "..": no host entry can
   be meant by it. */
static int onlyDots(const char *c, size_t len)
{
    size_t i = 0;
    while (i < len && c[i] == '.')
        i++;
    return i == len && len > 2;
}

/* Listings of directories, kept across lookups while they stay correct:
   a listing is kept only when the directory had not changed for longer
   than its time stamps can resolve, so that any later change shows in
   them. */
#define LISTINGS 8
struct Listing {
    dev_t dev;
    ino_t ino;
    struct timespec mtime, ctime;
    char *names;        /* the entries' names, each ended by a zero */
    size_t size;
    unsigned long used;
};

static Listing kept[LISTINGS];
static unsigned long ticks, listed;

extern "C" unsigned long dos_test_listings(void) { return listed; }

static long long nanos(const struct timespec &t)
{
    return (long long)t.tv_sec * 1000000000LL + t.tv_nsec;
}

/* Whether a directory last changed at st, listed at now, stays correct:
   file systems with whole-second stamps get two seconds, others 20 ms. */
static int settled(const struct stat *st, const struct timespec &now)
{
    long long changed = nanos(st->st_mtim) > nanos(st->st_ctim) ? nanos(st->st_mtim)
                                                                 : nanos(st->st_ctim);
    long long margin = (st->st_mtim.tv_nsec || st->st_ctim.tv_nsec) ? 20000000LL
                                                                     : 2000000000LL;
    return nanos(now) - changed > margin;
}

/* Read the names of directory where (relative to at, described by st)
   into l: 0, or the host error. */
static int readNames(int at, const char *where, const struct stat *st, Listing *l)
{
    int fd = openat(at, where, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR *d = fd >= 0 ? fdopendir(fd) : nullptr;
    if (d == nullptr) {
        int err = errno;
        if (fd >= 0)
            close(fd);
        return dos_direrrno(err);
    }
    listed++;
    size_t cap = 4096, size = 0;
    char *buf = (char *)malloc(cap);
    struct dirent *e;
    while (buf != nullptr && (e = readdir(d)) != nullptr) {
        size_t n = strlen(e->d_name) + 1;
        if (size + n > cap) {
            char *b = (char *)realloc(buf, cap = (size + n) * 2);
            if (b == nullptr)
                free(buf);
            buf = b;
            if (b == nullptr)
                break;
        }
        memcpy(buf + size, e->d_name, n);
        size += n;
    }
    closedir(d);
    if (buf == nullptr)
        return DOS_E_MEMORY;
    l->dev = st->st_dev;
    l->ino = st->st_ino;
    l->mtime = st->st_mtim;
    l->ctime = st->st_ctim;
    l->names = buf;
    l->size = size;
    return 0;
}

/* The listing of directory where (described by st): a kept one that is
   still correct, or null. */
static const Listing *keptListing(const struct stat *st)
{
    for (Listing &l : kept)
        if (l.names && l.dev == st->st_dev && l.ino == st->st_ino &&
            dos_sametime(l.mtime, st->st_mtim) && dos_sametime(l.ctime, st->st_ctim)) {
            l.used = ++ticks;
            return &l;
        }
    return nullptr;
}

/* The listing of directory where (described by st), read now: kept when
   it will stay correct (replacing an older one of the directory, or the
   least recently used), else *fresh holds it for the caller to free.
   Returns null with *err the host error. */
static const Listing *readListing(int at, const char *where, const struct stat *st,
                                  Listing *fresh, int *err)
{
    struct timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    Listing *old = &kept[0];
    for (Listing &l : kept) {
        if (l.names && l.dev == st->st_dev && l.ino == st->st_ino) {
            free(l.names);
            l.names = nullptr;
        }
        if (l.names == nullptr ? old->names != nullptr : (old->names && l.used < old->used))
            old = &l;
    }
    fresh->names = nullptr;
    if ((*err = readNames(at, where, st, fresh)) != 0)
        return nullptr;
    if (!settled(st, now))
        return fresh;
    free(old->names);
    *old = *fresh;
    old->used = ++ticks;
    fresh->names = nullptr;
    return old;
}

/* A missing name is looked for in its other cases one lstat each instead
   of a listing when that costs less: a failed lstat costs about as much
   as listing PROBE_BYTES of a directory's size. A directory of one block
   is read in one go and kept, so it is always listed. */
#define PROBE_BYTES 64
#define PROBE_MOST 8            /* letters: 256 names */

static int isLetter(int c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

/* The count of comp's letters (past PROBE_MOST only as PROBE_MOST + 1),
   the places of the first PROBE_MOST in at. */
static unsigned letters(const char *comp, size_t at[PROBE_MOST])
{
    unsigned k = 0;
    for (size_t i = 0; comp[i] && k <= PROBE_MOST; i++)
        if (isLetter((unsigned char)comp[i])) {
            if (k < PROBE_MOST)
                at[k] = i;
            k++;
        }
    return k;
}

/* Look for comp in its other cases by name: path holds dir and comp
   (comp at offset dl). Tried upper case first, from the first letter on,
   the order of the bytes: the first that exists is the one a listing
   would pick. */
static int probeCases(int dirfd, char *path, size_t dl, const char *comp, const size_t *at,
                      unsigned k, char *out)
{
    struct stat st;
    size_t cl = strlen(comp);
    for (unsigned m = 0; m < 1u << k; m++) {
        for (unsigned b = 0; b < k; b++) {
            char c = (char)dos_upper((unsigned char)comp[at[b]]);
            path[dl + at[b]] = (m >> (k - 1 - b)) & 1 ? (char)(c + 32) : c;
        }
        if (memcmp(path + dl, comp, cl) != 0 &&
            fstatat(dirfd, path, &st, AT_SYMLINK_NOFOLLOW) == 0) {
            memcpy(out, path + dl, cl + 1);
            return 1;
        }
    }
    return 0;
}

int dos_match(const char *dir, const char *comp, char *out, size_t outsz)
{
    return dos_matchat(AT_FDCWD, dir, comp, out, outsz);
}

int dos_matchat(int dirfd, const char *dir, const char *comp, char *out, size_t outsz)
{
    size_t dl = strlen(dir), cl = strlen(comp), places[PROBE_MOST];
    char path[DOS_HOSTMAX];
    struct stat st;
    if (cl + 1 > outsz || dl + cl + 1 > sizeof path)
        return 0;
    memcpy(path, dir, dl);
    memcpy(path + dl, comp, cl + 1);
    if (fstatat(dirfd, path, &st, AT_SYMLINK_NOFOLLOW) == 0) {
        memcpy(out, comp, cl + 1);
        return 1;
    }
    const char *where = dl ? dir : ".";
    if (fstatat(dirfd, where, &st, 0) != 0)
        return errno == ENOENT || errno == ENOTDIR ? 0 : -dos_errno(errno);
    Listing fresh;
    const Listing *l = keptListing(&st);
    if (l == nullptr) {
        unsigned k = letters(comp, places);
        /* (a directory that cannot be listed fails as it always did) */
        if (st.st_size > 4096 && k <= PROBE_MOST && ((off_t)PROBE_BYTES << k) < st.st_size &&
            faccessat(dirfd, where, R_OK, 0) == 0)
            return probeCases(dirfd, path, dl, comp, places, k, out);
        int err;
        if ((l = readListing(dirfd, where, &st, &fresh, &err)) == nullptr)
            return err == DOS_E_NOPATH ? 0 : -err;
    }
    int found = 0;
    for (size_t at = 0; at < l->size; at += strlen(l->names + at) + 1) {
        const char *name = l->names + at;
        if (!dos_samename(name, comp))
            continue;
        if (!found || strcmp(name, out) < 0)
            memcpy(out, name, cl + 1);
        found = 1;
    }
    if (l == &fresh)
        free(fresh.names);
    return found;
}

/* Append text of length len to the host path at *used; 0 or -1 when it
   does not fit. */
static int put(DosName *n, size_t *used, const char *text, size_t len)
{
    if (*used + len + 1 > sizeof n->host)
        return -1;
    memcpy(n->host + *used, text, len);
    *used += len;
    n->host[*used] = '\0';
    return 0;
}

/* Where a name without a leading backslash starts while D: exists: the
   drive's current directory. */
static int startDir(DosName *n, size_t *used, unsigned drive)
{
    const char *cd = dos_drive_dir(drive);
    size_t l = strlen(cd);
    if (drive == DOS_DRIVE_C && put(n, used, "/", 1) != 0)
        return -1;
    if (l && (put(n, used, cd, l) != 0 || put(n, used, "/", 1) != 0))
        return -1;
    return 0;
}

int dos_name(const void *p, DosName *n, int flags)
{
    const char *s = (const char *)p;
    size_t len = s ? strnlen(s, DOS_NAMEMAX) : DOS_NAMEMAX;
    size_t used = 0, floor = 0;
    int bad = (flags & DOS_NAME_NEW) ? DOS_E_NOPATH : DOS_E_NOFILE;

    n->host[0] = '\0';
    n->leaf = 0;
    n->found = n->entry = n->wild = 0;
    n->drive = dos_drive_current();
    if (len >= DOS_NAMEMAX)
        return DOS_E_NOPATH;
    if (len == 0)
        return DOS_E_NOFILE;
    if (len >= 2 && s[1] == ':') {
        /* A drive is a letter: "@:" is no drive, though '@' would give
           code 0, the current drive of a DL code. */
        int c = dos_upper((unsigned char)s[0]);
        int d = c >= 'A' && c <= 'Z' ? dos_drive_code((unsigned)(c - 'A' + 1)) : -1;
        if (d < 0)
            return DOS_E_DRIVE;
        n->drive = (unsigned)d;
        s += 2;
        len -= 2;
    }
    /* While D: exists, ".." never climbs above a drive's root, and the
       path is kept free of ".." on the way. */
    int fixed = dos_drive_d();
    if (len > 0 && isSep((unsigned char)s[0])) {
        if (n->drive == DOS_DRIVE_C)
            put(n, &used, "/", 1);
        s++;
        len--;
    } else if (fixed && startDir(n, &used, n->drive) != 0) {
        return DOS_E_NOPATH;
    }
    floor = fixed ? (n->drive == DOS_DRIVE_C ? 1 : 0) : 0;
    for (;;) {
        size_t cl = 0;
        while (cl < len && !isSep((unsigned char)s[cl]))
            cl++;
        int last = cl == len;
        if (cl == 0) {
            /* the name ends in a separator, or is the drive alone */
            if (!last || !(flags & DOS_NAME_DIR))
                return DOS_E_NOPATH;
            n->leaf = used;
            if (used == 0)
                put(n, &used, ".", 1);
            n->found = n->entry = stat(n->host, &n->st) == 0;
            return n->found ? 0 : DOS_E_NOPATH;
        }
        char comp[DOS_NAMEMAX], hit[DOS_NAMEMAX];
        memcpy(comp, s, cl);
        comp[cl] = '\0';
        int wild = strpbrk(comp, "*?") != nullptr;
        int invalid = wild && !(last && (flags & DOS_NAME_WILD));
        for (size_t i = 0; i < cl; i++)
            invalid |= badChar((unsigned char)comp[i]);
        if (invalid || onlyDots(comp, cl))
            return last ? bad : DOS_E_NOPATH;
        n->leaf = used;
        int dots = strcmp(comp, ".") == 0 || strcmp(comp, "..") == 0;
        if (fixed && cl == 2 && dots) {
            if (used <= floor)
                return DOS_E_NOPATH;  /* above the drive's root */
            if (!last) {
                /* drop the directory before: the path stays plain */
                size_t at = used - 1;
                while (at > floor && n->host[at - 1] != '/')
                    at--;
                n->host[used = at] = '\0';
                s += cl + 1;
                len -= cl + 1;
                continue;
            }
        }
        size_t kept = cl;
        if (!dots && !wild && comp[cl - 1] == '.')
            comp[--kept] = '\0';       /* "NAME." is NAME without an extension */
        if (kept == 0)
            return last ? bad : DOS_E_NOPATH;
        int m = (wild || dots) ? 0 : dos_match(n->host, comp, hit, sizeof hit);
        if (m < 0)
            return -m;
        int hitFound = !wild && (dots || m);
        if (put(n, &used, hitFound && !dots ? hit : comp, kept) != 0)
            return DOS_E_NOPATH;
        if (last) {
            n->wild = wild;
            n->entry = hitFound;
            n->found = hitFound && stat(n->host, &n->st) == 0;
            return dots && !n->found ? DOS_E_NOPATH : 0;
        }
        struct stat st;
        if (!hitFound || stat(n->host, &st) != 0 || !S_ISDIR(st.st_mode))
            return DOS_E_NOPATH;
        if (put(n, &used, "/", 1) != 0)
            return DOS_E_NOPATH;
        s += cl + 1;
        len -= cl + 1;
    }
}

int dos_name_found(const void *p, DosName *n)
{
    int e = dos_name(p, n, 0);
    if (e)
        return e;
    return n->found ? 0 : DOS_E_NOFILE;
}

int dos_readonly(const struct stat *st)
{
    return !S_ISDIR(st->st_mode) && !(st->st_mode & S_IWUSR);
}
