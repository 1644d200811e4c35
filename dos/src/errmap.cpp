/* Host error numbers for the failures of POSIX calls. */
#include "dos_files.h"
#include <errno.h>

int dos_errno(int err)
{
    switch (err) {
    case ENOENT:       return 2;   /* file not found */
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP:        return 3;   /* path not found */
    case EMFILE:
    case ENFILE:       return 4;   /* too many open files */
    case EBADF:        return 6;   /* invalid handle */
    case ENOMEM:       return 8;   /* insufficient memory */
    case EXDEV:        return 17;  /* not the same device */
    case EEXIST:       return 80;  /* file exists */
    case EROFS:        return dos_critical(0, 1);
    case EIO:          return dos_critical(11, 0);
    case ENXIO:
    case ENODEV:
    case ENOMEDIUM:    return dos_critical(2, 0);
    default:           return 5;   /* access denied */
    }
}
