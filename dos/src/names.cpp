/* DOS names to host paths. Drive C: is the host's root; a name without
   a drive or a leading backslash is relative to the working directory.
   Components are matched ignoring case, one directory at a time. */
#include "dos_files.h"
#include <dirent.h>
#include <string.h>

static int fold(int c) { return (c >= 'a' && c <= 'z') ? c - 32 : c; }

static int sameFolded(const char *a, const char *b)
{
    for (; *a && *b; a++, b++)
        if (fold((unsigned char)*a) != fold((unsigned char)*b))
            return 0;
    return *a == *b;
}

static int isSep(int c) { return c == '\\' || c == '/'; }

/* Characters a DOS name component may not hold (wildcards apart). */
static int badChar(int c)
{
    return c < 0x20 || strchr("\"+,:;<=>[]|", c) != nullptr;
}

int dos_match(const char *dir, const char *comp, char *out, size_t outsz)
{
    size_t dl = strlen(dir), cl = strlen(comp);
    char path[DOS_HOSTMAX];
    struct stat st;
    if (cl + 1 > outsz || dl + cl + 1 > sizeof path)
        return 0;
    memcpy(path, dir, dl);
    memcpy(path + dl, comp, cl + 1);
    if (lstat(dl ? path : comp, &st) == 0) {
        memcpy(out, comp, cl + 1);
        return 1;
    }
    DIR *d = opendir(dl ? dir : ".");
    if (d == nullptr)
        return 0;
    int found = 0;
    struct dirent *e;
    while ((e = readdir(d)) != nullptr) {
        if (!sameFolded(e->d_name, comp))
            continue;
        if (!found || strcmp(e->d_name, out) < 0)
            memcpy(out, e->d_name, cl + 1);
        found = 1;
    }
    closedir(d);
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

int dos_name(const void *p, DosName *n, int flags)
{
    const char *s = (const char *)p;
    size_t len = s ? strnlen(s, DOS_NAMEMAX) : DOS_NAMEMAX;
    size_t used = 0;
    int bad = (flags & DOS_NAME_NEW) ? 3 : 2;

    n->host[0] = '\0';
    n->leaf = 0;
    n->found = n->entry = n->wild = 0;
    if (len >= DOS_NAMEMAX)
        return 3;
    if (len == 0)
        return 2;
    if (len >= 2 && s[1] == ':') {
        if (fold((unsigned char)s[0]) != 'C')
            return 15;
        s += 2;
        len -= 2;
    }
    if (len > 0 && isSep((unsigned char)s[0])) {
        put(n, &used, "/", 1);
        s++;
        len--;
    }
    for (;;) {
        size_t cl = 0;
        while (cl < len && !isSep((unsigned char)s[cl]))
            cl++;
        int last = cl == len;
        if (cl == 0) {
            /* the name ends in a separator, or is the drive alone */
            if (!last || !(flags & DOS_NAME_DIR))
                return 3;
            n->leaf = used;
            if (used == 0)
                put(n, &used, ".", 1);
            n->found = n->entry = stat(n->host, &n->st) == 0;
            return n->found ? 0 : 3;
        }
        char comp[DOS_NAMEMAX], hit[DOS_NAMEMAX];
        memcpy(comp, s, cl);
        comp[cl] = '\0';
        int wild = strpbrk(comp, "*?") != nullptr;
        int invalid = wild && !(last && (flags & DOS_NAME_WILD));
        for (size_t i = 0; i < cl; i++)
            invalid |= badChar((unsigned char)comp[i]);
        if (invalid)
            return last ? bad : 3;
        n->leaf = used;
        int dots = strcmp(comp, ".") == 0 || strcmp(comp, "..") == 0;
        size_t kept = cl;
        if (!dots && !wild && comp[cl - 1] == '.')
            comp[--kept] = '\0';       /* "NAME." is NAME without an extension */
        if (kept == 0)
            return last ? bad : 3;
        int hitFound = !wild && (dots || dos_match(n->host, comp, hit, sizeof hit));
        if (put(n, &used, hitFound && !dots ? hit : comp, kept) != 0)
            return 3;
        if (last) {
            n->wild = wild;
            n->entry = hitFound;
            n->found = hitFound && stat(n->host, &n->st) == 0;
            return dots && !n->found ? 3 : 0;
        }
        struct stat st;
        if (!hitFound || stat(n->host, &st) != 0 || !S_ISDIR(st.st_mode))
            return 3;
        if (put(n, &used, "/", 1) != 0)
            return 3;
        s += cl + 1;
        len -= cl + 1;
    }
}

int dos_readonly(const struct stat *st)
{
    return !S_ISDIR(st->st_mode) && !(st->st_mode & S_IWUSR);
}
