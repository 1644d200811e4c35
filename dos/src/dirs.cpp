/* Directories: 39h make, 3Ah remove, 3Bh change to (the name at DS:DX),
   47h the current directory of drive DL into DS:SI. */
#include "dos_files.h"
#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <unistd.h>

#define CWDMAX 64   /* 47h's buffer: the path without drive and backslash */

/* The length of the working directory in DOS form, without the drive
   and the leading backslash; CWDMAX or more when it cannot be read. */
static size_t dosLength(void)
{
    char path[4096];
    if (getcwd(path, sizeof path) == nullptr || path[0] != '/')
        return CWDMAX;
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
    struct stat cwd;
    if (stat(".", &cwd) == 0 && cwd.st_dev == n.st.st_dev && cwd.st_ino == n.st.st_ino)
        return 16;              /* the current directory */
    if (rmdir(n.host) == 0)
        return 0;
    return errno == ENOENT || errno == ENOTDIR ? 3 : 5;
}

int dos_fn_chdir(DOS_REGS *r)
{
    DosName n;
    int e = dos_name(r->ds, &n, DOS_NAME_DIR);
    if (e)
        return e;
    if (!n.found || !S_ISDIR(n.st.st_mode))
        return 3;
    int back = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (chdir(n.host) != 0)
        e = 3;
    else if (dosLength() >= CWDMAX)
        e = 3;                  /* deeper than a DOS path reaches */
    if (e == 3 && back >= 0 && fchdir(back) != 0)
        e = 3;
    if (back >= 0)
        close(back);
    return e;
}

int dos_fn_getcwd(DOS_REGS *r)
{
    unsigned drive = r->dx & 0xFF;
    if (drive != 0 && drive != 3)
        return 15;
    char path[4096];
    if (getcwd(path, sizeof path) == nullptr || path[0] != '/')
        return 3;
    size_t len = strlen(path + 1);
    if (len >= CWDMAX)
        return 3;               /* deeper than a DOS path reaches */
    char *out = (char *)r->ds;
    if (out == nullptr)
        return 3;
    for (size_t i = 0; i <= len; i++) {
        int c = (unsigned char)path[1 + i];
        out[i] = (char)(c == '/' ? '\\' : (c >= 'a' && c <= 'z') ? c - 32 : c);
    }
    r->ax = 0x0100;
    return 0;
}
