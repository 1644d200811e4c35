/* One key from the console without echo (function 08h). */
#include "k_con.h"
#include "k_host.h"
#include "dos.h"

SINT k_getch(void)
{
    K_REGS r = k_regs(DOS_AX(DOS_FN_KEYIN, 0));

    k_intraw(&r);
    if (r.carry)
        return K_KEYEND;
    return (SINT)(r.ax & 0xFF);
}
