/* Read one line from standard input. */
#include "k_con.h"
#include "k_err.h"
#include "k_host.h"
#include "dos.h"

#define GETS_MAX 256    /* one host read; the buffer holds this and a zero */

SINT k_gets(TEXT *buf)
{
    K_REGS r = k_regs(DOS_AX(DOS_FN_READ, 0), K_STDIN, GETS_MAX, 0, buf);
    UINT n;

    buf[0] = 0;
    k_intraw(&r);
    if (r.carry)
        k_panic(K_PANIC_CONREAD);
    n = r.ax;
    if (n > GETS_MAX)       /* never trust a count beyond the request */
        n = GETS_MAX;
    if (n == 0)
        return 1;
    buf[n] = 0;
    if (n >= 2 && buf[n - 2] == '\r' && buf[n - 1] == '\n')
        buf[n - 2] = 0;
    return 0;
}
