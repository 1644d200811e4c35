/* The library's INT 24h handler: records the critical error for the gate
   and fails the call, or ignores it on hosts that cannot fail one. */
#include "k_host.h"
#include "k_err.h"

UBYTE loc_criterr(UWORD ax, UWORD di)
{
    K_OSERR = ((ULONG)ax << 16) + (di & 0xFF);
    return k_osmajor() >= 3 ? 3 : 0;
}
