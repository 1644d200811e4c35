/* The drives and their current directories. C: is the host's root. The
   working directory is where names without a directory live: when a
   default path can hold it (its DOS form within 64 characters with both
   backslashes, printable ASCII, no component ending in a dot or holding
   a wildcard or a backslash, and its DOS form finding no other directory
   first) it is C:'s current directory, and the host
   follows the process's working directory as it always did. Otherwise
   it becomes the root of a drive of its own, D:, the current drive: the
   directory as it was at start, held open. The process's working
   directory then never moves, so names on D: are host paths relative to
   it, and the current directories of C: and D: are kept here. */
#include "dos_files.h"
#include <fcntl.h>
#include <limits.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

static int decided;
static int hasD;
static int rootFd = -1;             /* D:'s root, held open */
static unsigned current = DOS_DRIVE_C;
static char curDir[2][DOS_CWDMAX];  /* of C: and D: while D: exists; "" the root */

/* Whether the host path of the working directory can stand as C:'s
   current directory in a default path. */
static int representable(const char *p)
{
    size_t len = strlen(p);
    if (p[0] != '/' || (len > 1 && len + 1 > DOS_DIRMAX))
        return 0;
    for (size_t i = 1; i < len; i++) {
        unsigned char c = (unsigned char)p[i];
        if (c < 0x20 || c > 0x7E || c == '\\' || c == '*' || c == '?')
            return 0;
        if (c == '.' && (p[i + 1] == '/' || p[i + 1] == '\0'))
            return 0;               /* a component ending in a dot */
    }
    return 1;
}

const char *dos_workdir(void)
{
    static char path[PATH_MAX];
    static DosWindow read;
    static int have;
    if (have && dos_window_holds(&read))
        return path;
    have = 0;
    if (getcwd(path, sizeof path) == nullptr || path[0] != '/')
        return nullptr;
    have = 1;
    dos_window_take(&read);
    return path;
}

/* Whether directory dir (a host path ending in '/') holds an entry in
   another case of the component p (len bytes) that sorts before it, and
   so before it for the component's DOS form, whose capitals sort first:
   1 when one does, 0 when none does, -1 when there are more such cases
   than looking at them one by one costs less than a listing (PROBES). */
#define PROBES 4
static int earlierCase(const char *dir, const char *p, size_t len)
{
    char path[DOS_HOSTMAX];
    size_t dl = strlen(dir), at[8];
    unsigned k = 0, n = 0;
    for (size_t i = 0; i < len; i++)
        if ((p[i] >= 'a' && p[i] <= 'z') || (p[i] >= 'A' && p[i] <= 'Z')) {
            if (k == 8)
                return -1;
            at[k++] = i;
        }
    if (dl + len + 1 > sizeof path)
        return -1;
    memcpy(path, dir, dl);
    path[dl + len] = '\0';
    for (int pass = 0; pass < 2; pass++) {
        for (unsigned m = 0; m < 1u << k; m++) {
            memcpy(path + dl, p, len);
            for (unsigned b = 0; b < k; b++) {
                char c = (char)dos_upper((unsigned char)p[at[b]]);
                path[dl + at[b]] = (m >> b) & 1 ? (char)(c + 32) : c;
            }
            if (memcmp(path + dl, p, len) >= 0)
                continue;
            struct stat st;
            if (pass == 0)
                n++;
            else if (lstat(path, &st) == 0)
                return 1;
        }
        if (pass == 0 && n > PROBES)
            return -1;
    }
    return 0;
}

/* Whether the DOS form of the working directory, its components in
   capitals, leads back to it: beside /srv/abc a /srv/ABC would take its
   names, exact case winning. */
static int findsItself(const char *p)
{
    char dir[DOS_HOSTMAX] = "/", comp[DOS_HOSTMAX], hit[DOS_HOSTMAX];
    size_t used = 1;
    while (*p == '/')
        p++;
    while (*p != '\0') {
        size_t len = strcspn(p, "/");
        if (len + 1 > sizeof comp || used + len + 2 > sizeof dir)
            return 0;
        for (size_t i = 0; i < len; i++)
            comp[i] = (char)dos_upper((unsigned char)p[i]);
        comp[len] = '\0';
        int earlier = earlierCase(dir, p, len);
        if (earlier > 0)
            return 0;
        if (earlier < 0) {
            /* (a component in capitals is there as given: the look finds it) */
            int given = strncmp(comp, p, len) == 0;
            if (dos_match(dir, comp, hit, sizeof hit, given) != 1 || strncmp(hit, p, len) != 0 ||
                hit[len] != '\0')
                return 0;
        }
        memcpy(hit, p, len);
        hit[len] = '\0';
        dos_names_found(dir, comp, hit);
        memcpy(dir + used, p, len);
        used += len;
        dir[used++] = '/';
        dir[used] = '\0';
        p += len;
        while (*p == '/')
            p++;
    }
    return 1;
}

static void decide(void)
{
    if (decided)
        return;
    decided = 1;
    const char *path = dos_workdir();
    if (path != nullptr && representable(path) && findsItself(path))
        return;
    hasD = 1;
    current = DOS_DRIVE_D;
    curDir[0][0] = curDir[1][0] = '\0';
    rootFd = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (rootFd < 0)
        rootFd = open(".", O_PATH | O_DIRECTORY | O_CLOEXEC);
}

void dos_drives_start(void) { decide(); }

void dos_drives_forget(void)
{
    dos_names_forget();
    if (rootFd >= 0)
        close(rootFd);
    rootFd = -1;
    decided = hasD = 0;
    current = DOS_DRIVE_C;
}

int dos_drive_d(void)
{
    decide();
    return hasD;
}

unsigned dos_drive_current(void)
{
    decide();
    return current;
}

int dos_drive_code(unsigned code)
{
    decide();
    if (code == 0)
        return (int)current;
    if (code == DOS_DRIVE_C + 1 || (hasD && code == DOS_DRIVE_D + 1))
        return (int)code - 1;
    return -1;
}

int dos_drive_select(unsigned drive)
{
    decide();
    if (drive != DOS_DRIVE_C && !(hasD && drive == DOS_DRIVE_D))
        return -1;
    current = drive;
    return 0;
}

unsigned dos_drive_last(void)
{
    decide();
    return hasD ? DOS_DRIVE_D + 1 : DOS_DRIVE_C + 1;
}

const char *dos_drive_dir(unsigned drive)
{
    decide();
    return hasD ? curDir[drive == DOS_DRIVE_D] : nullptr;
}

int dos_drive_setdir(unsigned drive, const char *host)
{
    size_t len = strlen(host);
    if (!hasD || len >= DOS_CWDMAX)
        return -1;
    memcpy(curDir[drive == DOS_DRIVE_D], host, len + 1);
    return 0;
}

int dos_drive_root(void)
{
    decide();
    return rootFd;
}

int dos_drive_isroot(const struct stat *st)
{
    struct stat rt;
    decide();
    if (stat("/", &rt) == 0 && rt.st_dev == st->st_dev && rt.st_ino == st->st_ino)
        return 1;
    return rootFd >= 0 && fstat(rootFd, &rt) == 0 && rt.st_dev == st->st_dev &&
           rt.st_ino == st->st_ino;
}

int dos_drive_iscurrent(const struct stat *st)
{
    struct stat cd;
    char path[1 + DOS_CWDMAX + 1];
    decide();
    if (stat(".", &cd) == 0 && cd.st_dev == st->st_dev && cd.st_ino == st->st_ino)
        return 1;
    for (int d = 0; hasD && d < 2; d++) {
        snprintf(path, sizeof path, "%s%s", d ? "./" : "/", curDir[d]);
        if (stat(path, &cd) == 0 && cd.st_dev == st->st_dev && cd.st_ino == st->st_ino)
            return 1;
    }
    return 0;
}
