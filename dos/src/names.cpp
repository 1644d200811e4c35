/* DOS names to host paths. Drive C: is the host's root, D: (where it
   exists) the working directory as it was at start; a name without a
   leading backslash starts in its drive's current directory. Components
   are matched ignoring case, one directory at a time (match.cpp). */
#include "dos_files.h"
#include <string.h>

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
