/* Directories: 39h make, 3Ah remove, 3Bh change to (the name at DS:DX),
   47h the current directory of drive DL into DS:SI. On C: alone the
   current directory is the process's working directory; while D: exists
   the drives' current directories are kept by the host (curdir.cpp). */
#include "dos_files.h"
#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <unistd.h>

/* The length of the working directory in DOS form, without the drive
   and the leading backslash; DOS_CWDMAX or more when it cannot be read. */
static size_t dosLength(void)
{
    char path[4096];
    if (getcwd(path, sizeof path) == nullptr || path[0] != '/')
        return DOS_CWDMAX;
    return strlen(path + 1);
}

int dos_fn_mkdir(DOS_REGS *r)
{
    DosName n;
    int e = dos_name(r->ds, &n, DOS_NAME_NEW);
    if (e)
        return e;
    if (n.entry)
        return 5;
    return mkdir(n.host, 0777) == 0 ? 0 : dos_errno(errno);
}

int dos_fn_rmdir(DOS_REGS *r)
{
    DosName n;
    int e = dos_name(r->ds, &n, DOS_NAME_DIR);
    if (e)
        return e;
    if (!n.found || !S_ISDIR(n.st.st_mode))
        return 3;
    if (dos_drive_iscurrent(&n.st))
        return 16;              /* a current directory */
    if (rmdir(n.host) == 0)
        return 0;
    return errno == ENOENT || errno == ENOTDIR ? 3 : 5;
}

/* While D: exists: the drive's new current directory from the host path
   of a directory on it, "." and a closing ".." folded in. */
static int keepDir(const DosName &n)
{
    char dir[DOS_HOSTMAX];
    size_t len = 0;
    const char *c = n.host + (n.drive == DOS_DRIVE_C);
    while (*c) {
        const char *end = strchr(c, '/');
        size_t cl = end ? (size_t)(end - c) : strlen(c);
        if (cl == 2 && c[0] == '.' && c[1] == '.') {
            while (len > 0 && dir[len - 1] != '/')
                len--;
            if (len > 0)
                len--;
        } else if (cl > 0 && !(cl == 1 && c[0] == '.')) {
            if (len > 0)
                dir[len++] = '/';
            memcpy(dir + len, c, cl);
            len += cl;
        }
        c += cl + (end != nullptr);
    }
    dir[len] = '\0';
    return dos_drive_setdir(n.drive, dir) == 0 ? 0 : 3;
}

int dos_fn_chdir(DOS_REGS *r)
{
    DosName n;
    int e = dos_name(r->ds, &n, DOS_NAME_DIR);
    if (e)
        return e;
    if (!n.found || !S_ISDIR(n.st.st_mode))
        return 3;
    if (dos_drive_d())
        return keepDir(n);
    int back = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (chdir(n.host) != 0)
        e = 3;
    else if (dosLength() >= DOS_CWDMAX)
        e = 3;                  /* deeper than a DOS path reaches */
    if (e == 3 && back >= 0 && fchdir(back) != 0)
        e = 3;
    if (back >= 0)
        close(back);
    return e;
}

int dos_fn_getcwd(DOS_REGS *r)
{
    int drive = dos_drive_code(r->dx & 0xFF);
    if (drive < 0)
        return 15;
    char path[4096];
    const char *dir = dos_drive_dir((unsigned)drive);
    if (dir == nullptr) {
        if (getcwd(path, sizeof path) == nullptr || path[0] != '/')
            return 3;
        dir = path + 1;
    }
    size_t len = strlen(dir);
    if (len >= DOS_CWDMAX)
        return 3;               /* deeper than a DOS path reaches */
    char *out = (char *)r->ds;
    if (out == nullptr)
        return 3;
    for (size_t i = 0; i <= len; i++) {
        int c = (unsigned char)dir[i];
        out[i] = (char)(c == '/' ? '\\' : (c >= 'a' && c <= 'z') ? c - 32 : c);
    }
    r->ax = 0x0100;
    return 0;
}
