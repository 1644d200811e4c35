/* DOS names to host paths. Drive C: is the host's root, D: (where it
   exists) the working directory as it was at start; a name without a
   leading backslash starts in its drive's current directory. Components
   are matched ignoring case, one directory at a time: a name as given
   first, then in a kept listing of its directory, else in its other
   cases one by one where that costs less than a listing, else in a
   listing read now. A directory on the way is resolved once per run:
   its host name is kept until this process changes what a name may lead
   to, and found again should it have gone. */
#include "dos_files.h"
#include "dos_sig.h"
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
   into l: 0, or the host error. The entries are read straight from the
   directory, in pieces of LISTBUF bytes. */
#define LISTBUF 32768
static int readNames(int at, const char *where, const struct stat *st, Listing *l)
{
    int fd = openat(at, where, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return dos_direrrno(errno);
    static char *raw;
    if (raw == nullptr && (raw = (char *)malloc(LISTBUF)) == nullptr) {
        close(fd);
        return DOS_E_MEMORY;
    }
    listed++;
    size_t cap = 4096, size = 0;
    char *buf = (char *)malloc(cap);
    while (buf != nullptr) {
        ssize_t got = getdents64(fd, raw, LISTBUF);
        if (got <= 0)
            break;              /* the end, or as far as it can be read */
        for (ssize_t off = 0; off < got && buf != nullptr;) {
            const struct dirent64 *e = (const struct dirent64 *)(raw + off);
            off += e->d_reclen;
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
    }
    close(fd);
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

/* The last listing read that the rule above does not keep, and the
   call that read it. It stands for its directory as it is in that call,
   and in the next one begun within RECENT_NS, when no call between could
   have let this process learn of a change made since (dos_names_call),
   no interruption has been noted and this process has changed no
   directory meanwhile: what another process changed since then might as
   well have been changed after that call, since nothing this process
   did can tell the two apart. (A change made beside the host, by this
   process itself, is not seen then: it looks to the host as one made by
   another process at the same time.) */
#define RECENT_NS 1000000LL
static Listing recent;
static unsigned long calls = 1, recentCall;
static long long recentAt;
static int recentNoted;

static long long monoNow(void)
{
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return nanos(t);
}

static void keepRecent(Listing *l)
{
    free(recent.names);
    recent = *l;
    l->names = nullptr;
    recentCall = calls;
    recentAt = monoNow();
    recentNoted = dos_sig_noted();
}

static void dropRecent(void)
{
    free(recent.names);
    recent.names = nullptr;
}

void dos_names_call(int quiet)
{
    calls++;
    if (quiet && recentCall == calls - 1)
        recentCall = calls;
}

/* Whether the recent listing may stand for its directory now. */
static int recentLive(void)
{
    if (recent.names == nullptr || recentCall + 1 < calls)
        return 0;
    if (monoNow() - recentAt >= RECENT_NS || dos_sig_noted() != recentNoted) {
        dropRecent();
        return 0;
    }
    return 1;
}

/* The recent listing where it stands for the directory st now. */
static const Listing *recentListing(const struct stat *st)
{
    if (!recentLive() || recent.dev != st->st_dev || recent.ino != st->st_ino)
        return nullptr;
    return &recent;
}

/* The listing of directory where (described by st), read now: kept when
   it will stay correct (replacing an older one of the directory, or the
   least recently used), else the recent listing. Returns null with *err
   the host error. */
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
    if (!settled(st, now)) {
        keepRecent(fresh);
        return &recent;
    }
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
                      unsigned k, char *out, int given)
{
    struct stat st;
    size_t cl = strlen(comp);
    for (unsigned m = 0; m < 1u << k; m++) {
        for (unsigned b = 0; b < k; b++) {
            char c = (char)dos_upper((unsigned char)comp[at[b]]);
            path[dl + at[b]] = (m >> (k - 1 - b)) & 1 ? (char)(c + 32) : c;
        }
        if ((given || memcmp(path + dl, comp, cl) != 0) &&
            fstatat(dirfd, path, &st, AT_SYMLINK_NOFOLLOW) == 0) {
            memcpy(out, path + dl, cl + 1);
            return 1;
        }
    }
    return 0;
}

/* The lookup of dos_matchat; besides, *entry is the entry when it was
   found as given (st_mode 0 otherwise), and *gone set when directory dir
   itself is not there. asGiven 0 looks for comp in the listing or by its
   cases straight away: for a name in capitals, which are first in the
   order of the bytes, that gives the same answer. */
static int matchIn(int dirfd, const char *dir, const char *comp, char *out, size_t outsz,
                   struct stat *entry, int *gone, int asGiven = 1)
{
    size_t dl = strlen(dir), cl = strlen(comp), places[PROBE_MOST];
    char path[DOS_HOSTMAX];
    struct stat st;
    entry->st_mode = 0;
    *gone = 0;
    if (cl + 1 > outsz || dl + cl + 1 > sizeof path)
        return 0;
    memcpy(path, dir, dl);
    memcpy(path + dl, comp, cl + 1);
    const char *where = dl ? dir : ".";
    const Listing *l = nullptr;
    int haveDir = 0;
    if (recentLive()) {
        /* the recent listing may answer: the directory first */
        if (fstatat(dirfd, where, &st, 0) != 0) {
            *gone = errno == ENOENT || errno == ENOTDIR;
            return *gone ? 0 : -dos_errno(errno);
        }
        haveDir = 1;
        l = recentListing(&st);
    }
    if (l == nullptr && asGiven && fstatat(dirfd, path, entry, AT_SYMLINK_NOFOLLOW) == 0) {
        memcpy(out, comp, cl + 1);
        return 1;
    }
    entry->st_mode = 0;
    if (!haveDir && fstatat(dirfd, where, &st, 0) != 0) {
        *gone = errno == ENOENT || errno == ENOTDIR;
        return *gone ? 0 : -dos_errno(errno);
    }
    if (l == nullptr)
        l = keptListing(&st);
    if (l == nullptr) {
        unsigned k = letters(comp, places);
        /* (a directory that cannot be listed fails as it always did) */
        if (st.st_size > 4096 && k <= PROBE_MOST && ((off_t)PROBE_BYTES << k) < st.st_size &&
            faccessat(dirfd, where, R_OK, 0) == 0)
            return probeCases(dirfd, path, dl, comp, places, k, out, !asGiven);
        int err;
        Listing fresh;
        if ((l = readListing(dirfd, where, &st, &fresh, &err)) == nullptr)
            return err == DOS_E_NOPATH ? 0 : -err;
    }
    int found = 0;
    for (size_t at = 0; at < l->size; at += strlen(l->names + at) + 1) {
        const char *name = l->names + at;
        if (!dos_samename(name, comp))
            continue;
        if (strcmp(name, comp) == 0) {
            memcpy(out, name, cl + 1);
            return 1;           /* the case given wins */
        }
        if (!found || strcmp(name, out) < 0)
            memcpy(out, name, cl + 1);
        found = 1;
    }
    return found;
}

int dos_match(const char *dir, const char *comp, char *out, size_t outsz, int asGiven)
{
    struct stat entry;
    int gone;
    return matchIn(AT_FDCWD, dir, comp, out, outsz, &entry, &gone, asGiven);
}

int dos_matchat(int dirfd, const char *dir, const char *comp, char *out, size_t outsz)
{
    struct stat entry;
    int gone;
    return matchIn(dirfd, dir, comp, out, outsz, &entry, &gone);
}

int dos_matchst(int dirfd, const char *comp, char *out, size_t outsz, struct stat *entry)
{
    int gone;
    return matchIn(dirfd, "", comp, out, outsz, entry, &gone);
}

/* The directories resolved in this run: the host name a component of a
   DOS name led to from its parent's host path (the key as the resolution
   builds it). An entry stands for the directory it found until this
   process makes, renames or removes a directory, makes an entry of that
   component's name, or changes its working directory; another process's
   change shows where the directory has gone (it is then looked up
   again), not where a directory of another case appears beside it, so
   that the names of one run keep to the directories it started in. */
#define RESOLVED 16
struct Resolved {
    char parent[DOS_HOSTMAX];
    char comp[DOS_NAMEMAX];
    char hit[DOS_NAMEMAX];
};
static Resolved resolved[RESOLVED];
static unsigned resolvedUsed, resolvedNext;

void dos_names_forget(void)
{
    resolvedUsed = resolvedNext = 0;
    dropRecent();
}

void dos_names_changed(void) { dropRecent(); }

void dos_names_made(const char *leaf)
{
    dropRecent();
    for (unsigned i = 0; i < resolvedUsed; i++)
        if (dos_samename(resolved[i].comp, leaf))
            resolved[i].parent[0] = '\0';    /* no host path is empty */
}

void dos_names_found(const char *parent, const char *comp, const char *hit)
{
    size_t pl = strlen(parent), cl = strlen(comp);
    if (pl == 0 || pl >= DOS_HOSTMAX || cl >= DOS_NAMEMAX)
        return;
    Resolved &r = resolved[resolvedNext];
    memcpy(r.parent, parent, pl + 1);
    memcpy(r.comp, comp, cl + 1);
    memcpy(r.hit, hit, cl + 1);
    resolvedNext = (resolvedNext + 1) % RESOLVED;
    if (resolvedUsed < RESOLVED)
        resolvedUsed++;
}

static const char *resolvedDir(const char *parent, const char *comp)
{
    for (unsigned i = 0; i < resolvedUsed; i++)
        if (strcmp(resolved[i].comp, comp) == 0 && strcmp(resolved[i].parent, parent) == 0)
            return resolved[i].hit;
    return nullptr;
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

/* dos_name, with the directories this run resolved (fresh 0), or each
   one looked up now (fresh 1); *reused set when one of them was taken.
   -1: one taken has gone. */
static int resolve(const void *p, DosName *n, int flags, int fresh, int *reused)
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
            /* (the stat below tells a directory gone on the way too) */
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
        const char *known = !fresh && !last && !wild && !dots ? resolvedDir(n->host, comp) : nullptr;
        struct stat st;
        int m = 0, gone = 0;
        st.st_mode = 0;
        if (known) {
            memcpy(hit, known, kept + 1);
            m = 1;
            *reused = 1;
        } else if (!wild && !dots) {
            m = matchIn(AT_FDCWD, n->host, comp, hit, sizeof hit, &st, &gone);
        } else if (last && wild && *reused && stat(used ? n->host : ".", &st) != 0) {
            gone = 1;
        }
        if (gone && *reused)
            return -1;
        if (m < 0)
            return -m;
        int hitFound = !wild && (dots || m);
        size_t at = used;
        if (put(n, &used, hitFound && !dots ? hit : comp, kept) != 0)
            return DOS_E_NOPATH;
        /* found as given, and no link: the entry is the one looked at */
        int seen = m == 1 && st.st_mode != 0 && !S_ISLNK(st.st_mode);
        if (last) {
            n->wild = wild;
            n->entry = hitFound;
            if (seen)
                n->st = st;
            n->found = hitFound && (seen || stat(n->host, &n->st) == 0);
            return dots && !n->found ? DOS_E_NOPATH : 0;
        }
        if (!hitFound)
            return DOS_E_NOPATH;
        if (!known) {
            if (!seen && stat(n->host, &st) != 0)
                return DOS_E_NOPATH;
            if (!S_ISDIR(st.st_mode))
                return DOS_E_NOPATH;
            if (!dots) {
                char c = n->host[at];
                n->host[at] = '\0';
                dos_names_found(n->host, comp, hit);
                n->host[at] = c;
            }
        }
        if (put(n, &used, "/", 1) != 0)
            return DOS_E_NOPATH;
        s += cl + 1;
        len -= cl + 1;
    }
}

int dos_name(const void *p, DosName *n, int flags)
{
    int reused = 0;
    int e = resolve(p, n, flags, 0, &reused);
    if (e == -1) {
        /* a directory this run resolved has gone: look again */
        dos_names_forget();
        reused = 0;
        e = resolve(p, n, flags, 1, &reused);
    }
    return e;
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
