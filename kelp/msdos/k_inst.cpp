/* Starting the I/O system: the I/O semaphore, the default path from the
   host's current drive and directory, then the devices. A second call
   only adds the devices not yet listed: the semaphore, the default path
   and the shutdown record are set up once. */
#include "k_dev.h"
#include "k_buf.h"

static int started;

void k_inst(k_dent *first, ...)
{
    k_dent *none = nullptr;
    k_dent *d;
    va_list ap;

    if (!started) {
        started = 1;
        K_IOSEM = k_semcrt(0);
        k_scpy(_DEFPATH, "LOC::");
        k_defdev(_DEFPATH + K_PREFIXLEN, K_DEF_GET);
        k_defdir(_DEFPATH + 7, K_DEF_GET);
    }
    va_start(ap, first);
    for (d = first; d; d = va_arg(ap, k_dent *))
        k_devadd(d);
    va_end(ap);
    k_ioinst(&none);
}
