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
    const char *path = dos_workdir();
    return path ? strlen(path + 1) : DOS_CWDMAX;
}

int dos_fn_mkdir(DOS_REGS *r)
{
    DosName n;
    int e = dos_name(r->ds, &n, DOS_NAME_NEW);
    if (e)
        return e;
    if (n.entry)
        return DOS_E_ACCESS;
    dos_names_forget();
    return mkdir(n.host, 0777) == 0 ? 0 : dos_errno(errno);
}

/* Resolve the name at DS:DX, which must name a directory: 0, or the
   host error. */
static int existingDir(DOS_REGS *r, DosName *n)
{
    int e = dos_name(r->ds, n, DOS_NAME_DIR);
    if (e)
        return e;
    return n->found && S_ISDIR(n->st.st_mode) ? 0 : DOS_E_NOPATH;
}

int dos_fn_rmdir(DOS_REGS *r)
{
    DosName n;
    int e = existingDir(r, &n);
    if (e)
        return e;
    if (dos_drive_iscurrent(&n.st))
        return DOS_E_CURDIR;  /* a current directory */
    dos_names_forget();
    if (rmdir(n.host) == 0)
        return 0;
    return errno == ENOENT || errno == ENOTDIR ? DOS_E_NOPATH : DOS_E_ACCESS;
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
    return dos_drive_setdir(n.drive, dir) == 0 ? 0 : DOS_E_NOPATH;
}

int dos_fn_chdir(DOS_REGS *r)
{
    DosName n;
    int e = existingDir(r, &n);
    if (e)
        return e;
    if (dos_drive_d())
        return keepDir(n);
    dos_names_forget();
    int back = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (chdir(n.host) != 0)
        e = DOS_E_NOPATH;
    else if (dosLength() >= DOS_CWDMAX)
        e = DOS_E_NOPATH;  /* deeper than a DOS path reaches */
    if (e == DOS_E_NOPATH && back >= 0 && fchdir(back) != 0)
        e = DOS_E_NOPATH;
    if (back >= 0)
        close(back);
    dos_names_forget();        /* the working directory read meanwhile */
    return e;
}

int dos_fn_getcwd(DOS_REGS *r)
{
    int drive = dos_drive_code(r->dx & 0xFF);
    if (drive < 0)
        return DOS_E_DRIVE;
    const char *dir = dos_drive_dir((unsigned)drive);
    if (dir == nullptr) {
        if ((dir = dos_workdir()) == nullptr)
            return DOS_E_NOPATH;
        dir++;                  /* without the root's slash */
    }
    size_t len = strlen(dir);
    if (len >= DOS_CWDMAX)
        return DOS_E_NOPATH;  /* deeper than a DOS path reaches */
    char *out = (char *)r->ds;
    if (out == nullptr)
        return DOS_E_NOPATH;
    for (size_t i = 0; i <= len; i++)
        out[i] = dos_pathchar((unsigned char)dir[i]);
    r->ax = 0x0100;
    return 0;
}
