/* Host error numbers for the failures of POSIX calls. */
#include "dos_files.h"
#include <errno.h>

// Translates errno into the value a function routine returns: a plain DOS error number, or one
// with the DOS_CRIT bit set for a critical error. The general table serves as the fallback for the
// directory and write variants, which first settle the codes whose meaning depends on the
// operation.
int dos_errno(int err)
{
    switch (err) {
    case ENOENT:       return DOS_E_NOFILE;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP:        return DOS_E_NOPATH;
    case EMFILE:
    case ENFILE:       return DOS_E_TOOMANY;
    case EBADF:        return DOS_E_HANDLE;
    case ENOMEM:       return DOS_E_MEMORY;
    case EXDEV:        return DOS_E_DEVICE;
    case EEXIST:       return DOS_E_EXISTS;
    case EROFS:        return dos_critical(DOS_CE_WRPROT, 1);
    case EIO:          return dos_critical(DOS_CE_READ, 0);
    case ENXIO:
    case ENODEV:
    case ENOMEDIUM:    return dos_critical(DOS_CE_NOTREADY, 0);
    default:           return DOS_E_ACCESS;
    }
}

// ENOENT here means the directory itself is missing, so it becomes path not found instead of the
// general table's file not found.
int dos_direrrno(int err)
{
    return err == ENOENT || err == ENOTDIR ? DOS_E_NOPATH : dos_errno(err);
}

int dos_wrerrno(int err)
{
    switch (err) {
    case ENOSPC:
    case EDQUOT:       return DOS_E_WRITE;
    // Must be caught before the fallback, which reports EIO as a read fault with the write flag
    // clear.
    case EIO:          return dos_critical(DOS_CE_WRITE, 1);
    default:           return dos_errno(err);
    }
}
