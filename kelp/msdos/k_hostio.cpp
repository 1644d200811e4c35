/* k_hostopen, k_hostcreate, k_hostclose: the host's open, create and
   close, one call each through the gate. */
#include "k_host.h"

SWORD k_hostopen(const TEXT *name, UWORD access)
{
    K_REGS r = k_regs(DOS_AX(DOS_FN_OPEN, access), 0, 0, 0, (void *)name);
    return k_intms(&r);
}

SWORD k_hostcreate(const TEXT *name, UWORD fn)
{
    K_REGS r = k_regs(DOS_AX(fn, 0), 0, 0, 0, (void *)name);
    return k_intms(&r);
}

SWORD k_hostclose(UWORD handle)
{
    K_REGS r = k_regs(DOS_AX(DOS_FN_CLOSE, 0), handle);
    return k_intms(&r);
}
