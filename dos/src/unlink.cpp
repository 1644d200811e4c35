/* 41h: delete the file named at DS:DX. A read-only file or a directory
   is refused with error 5. */
#include "dos_files.h"
#include <errno.h>
#include <unistd.h>

int dos_fn_unlink(DOS_REGS *r)
{
    DosName n;
    int e = dos_name(r->ds, &n, 0);
    if (e)
        return e;
    if (!n.entry)
        return DOS_E_NOFILE;
    if (n.found && (S_ISDIR(n.st.st_mode) || dos_readonly(&n.st)))
        return DOS_E_ACCESS;
    dos_listings_changed();
    return unlink(n.host) == 0 ? 0 : dos_errno(errno);
}
