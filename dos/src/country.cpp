/* 38h: country information. */
#include "dos_impl.h"

/* Invalid country: the caller keeps its own settings. */
int dos_fn_country(DOS_REGS *) { return 2; }
