/* 56h: rename the file or directory named at DS:DX to the name at ES:DI,
   which may lie in another directory of the drive. An existing new name
   is refused with error 5. */
#include "dos_files.h"
#include <errno.h>
#include <stdio.h>

int dos_fn_rename(DOS_REGS *r)
{
    DosName from, to;
    int e = dos_name(r->ds, &from, 0);
    if (e)
        return e;
    if (!from.entry)
        return DOS_E_NOFILE;
    e = dos_name(r->es, &to, DOS_NAME_NEW);
    if (e)
        return e;
    if (to.entry)
        return DOS_E_ACCESS;
    if (to.drive != from.drive)
        return DOS_E_DEVICE;
    dos_names_forget();
    return rename(from.host, to.host) == 0 ? 0 : dos_wrerrno(errno);
}
