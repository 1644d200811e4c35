/* The case-insensitive match of one name component in a directory: the
   name as given first, then in a kept listing of its directory, else in
   its other cases one by one where that costs less than a listing, else
   in a listing read now. A listing read in one call may also answer the
   next (the recent listing, below).

   A lookup must see every change of the directory, so a listing is kept
   only once the directory is older than its time stamps resolve; a
   search shows the directory as it was when listed, as a directory scan
   does, so its listing (findcache.cpp) is kept while the stamps stay the
   same, however recent the last change. */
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
static unsigned long ticks;
unsigned long dos_listings;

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
    dos_listings++;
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

/* What this process found may stand for what is there now, in the same
   call and in the next one begun within WINDOW_NS, when no call between
   could have let the process learn of a change made since (a quiet one,
   dos_call_begins), no interruption has been noted and the process has
   changed no directory meanwhile (dos_listings_changed). That holds only
   for what cannot go wrong by a change made since: the case of an entry
   that was there (the call then works on that entry or finds it gone),
   the name a create has just made, the working directory. A call begun
   after another process's create completed must see that file, so what
   a kept look says is missing is looked at again by the call itself,
   unless the call creates the name only where none exists. (A change
   made beside the host, by this process itself, as a test does between
   two calls, counts as another process's.) The start counts as a call of
   its own. */
#define WINDOW_NS 1000000LL
static unsigned long calls = 1, lastLoud, changes;
static int lastQuiet;

static long long monoNow(void)
{
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return nanos(t);
}

void dos_call_begins(int quiet)
{
    if (!lastQuiet)
        lastLoud = calls;
    calls++;
    lastQuiet = quiet;
}

void dos_window_take(DosWindow *w)
{
    w->call = calls;
    w->changes = changes;
    w->at = monoNow();
    w->noted = dos_sig_noted();
}

int dos_window_holds(const DosWindow *w)
{
    return lastLoud <= w->call && w->changes == changes && dos_sig_noted() == w->noted &&
           monoNow() - w->at < WINDOW_NS;
}

/* The last listing read that the rule above does not keep: it stands for
   its directory while the window it was read in holds. */
static Listing recent;
static DosWindow recentWindow;

static void keepRecent(Listing *l)
{
    free(recent.names);
    recent = *l;
    l->names = nullptr;
    dos_window_take(&recentWindow);
}

static void dropRecent(void)
{
    free(recent.names);
    recent.names = nullptr;
}

/* Whether the recent listing may stand for its directory now. */
static int recentLive(void)
{
    if (recent.names == nullptr)
        return 0;
    if (!dos_window_holds(&recentWindow)) {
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

/* The entry of listing l that comp names ignoring case, into out: 1, or
   0 when there is none. */
static int scanListing(const Listing *l, const char *comp, size_t cl, char *out)
{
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

int dos_lookup(int dirfd, const char *dir, const char *comp, char *out, size_t outsz,
               struct stat *entry, int *gone, int asGiven, int forCreate)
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
        /* It tells the case of an entry it holds, and a name it lacks to
           a create that makes it only if it is not there: another
           process may have made the name since it was read, so any other
           "not found" comes from a look of this call's own. */
        if (l != nullptr) {
            int found = scanListing(l, comp, cl, out);
            if (found || forCreate)
                return found;
            l = nullptr;
        }
    }
    if (asGiven && fstatat(dirfd, path, entry, AT_SYMLINK_NOFOLLOW) == 0) {
        memcpy(out, comp, cl + 1);
        return 1;
    }
    entry->st_mode = 0;
    if (!haveDir && fstatat(dirfd, where, &st, 0) != 0) {
        *gone = errno == ENOENT || errno == ENOTDIR;
        return *gone ? 0 : -dos_errno(errno);
    }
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
    return scanListing(l, comp, cl, out);
}

int dos_match(const char *dir, const char *comp, char *out, size_t outsz, int asGiven)
{
    struct stat entry;
    int gone;
    return dos_lookup(AT_FDCWD, dir, comp, out, outsz, &entry, &gone, asGiven);
}

int dos_matchat(int dirfd, const char *dir, const char *comp, char *out, size_t outsz)
{
    struct stat entry;
    int gone;
    return dos_lookup(dirfd, dir, comp, out, outsz, &entry, &gone, 1);
}

void dos_listings_changed(void)
{
    changes++;
    dropRecent();
}

