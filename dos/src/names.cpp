/* DOS names to host paths. Drive C: is the host's root, D: (where it
   exists) the working directory as it was at start; a name without a
   leading backslash starts in its drive's current directory. Components
   are matched ignoring case, one directory at a time (match.cpp). A
   directory on the way is resolved once per run: its host name is kept
   until this process changes what a name may lead to, and found again
   should it have gone. */
#include "dos_files.h"
#include <fcntl.h>
#include <string.h>
#include <sys/stat.h>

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
    dos_listings_changed();
}

void dos_names_made(const char *leaf)
{
    dos_listings_changed();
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
    n->found = n->entry = n->wild = n->plain = 0;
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
            m = dos_lookup(AT_FDCWD, n->host, comp, hit, sizeof hit, &st, &gone, 1,
                           last && (flags & DOS_NAME_EXCL));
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
            n->plain = seen;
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
