/* The library's fatal report of an internal inconsistency. */
#include "k_err.h"
#include "k_fmt.h"
#include "k_host.h"
#include "dos.h"

void k_panic(UINT code)
{
    TEXT line[128];
    K_REGS r = k_regs(DOS_AX(DOS_FN_PUTSTR, 0), 0, 0, 0, line);   /* console string: written up to the "$" */

    k_atos(line, "\r\n*** PANIC *** FACILITY=%02xH FUNCTION=%03xH\r\n$",
           (int)(code >> 10), (int)(code & 0x3FF));
    k_intraw(&r);
    k_abort();
}
