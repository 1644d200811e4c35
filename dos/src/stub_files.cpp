/* Placeholders for drive, directory and file functions not yet provided:
   each reports "invalid function". Removed as the functions arrive. */
#include "dos_impl.h"

int dos_fn_reset(DOS_REGS *) { return 1; }
int dos_fn_seldisk(DOS_REGS *) { return 1; }
int dos_fn_curdisk(DOS_REGS *) { return 1; }
int dos_fn_setdta(DOS_REGS *) { return 1; }
int dos_fn_getdta(DOS_REGS *) { return 1; }
int dos_fn_dfree(DOS_REGS *) { return 1; }
int dos_fn_mkdir(DOS_REGS *) { return 1; }
int dos_fn_rmdir(DOS_REGS *) { return 1; }
int dos_fn_chdir(DOS_REGS *) { return 1; }
int dos_fn_getcwd(DOS_REGS *) { return 1; }
int dos_fn_ioctl(DOS_REGS *) { return 1; }
int dos_fn_create(DOS_REGS *) { return 1; }
int dos_fn_open(DOS_REGS *) { return 1; }
int dos_fn_unlink(DOS_REGS *) { return 1; }
int dos_fn_attrib(DOS_REGS *) { return 1; }
int dos_fn_findfirst(DOS_REGS *) { return 1; }
int dos_fn_findnext(DOS_REGS *) { return 1; }
int dos_fn_rename(DOS_REGS *) { return 1; }
int dos_fn_filetime(DOS_REGS *) { return 1; }
int dos_fn_createnew(DOS_REGS *) { return 1; }
