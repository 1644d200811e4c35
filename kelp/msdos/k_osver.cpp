/* The host's major version (function 30h), read on first use and kept:
   it decides create-new and the fail answer to critical errors. */
#include "k_host.h"

static UWORD major;

UWORD k_osmajor(void)
{
    if (major == 0) {
        K_REGS r = k_regs(DOS_AX(DOS_FN_VERSION, 0));
        k_intraw(&r);
        major = (UWORD)(r.ax & 0xFF);
    }
    return major;
}
