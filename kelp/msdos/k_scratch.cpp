/* The scratch file of a run, removed at process end unless given up.
   The name is kept as the host knows it (the full name behind its
   filing-system prefix) and removed with the host's delete, so the
   removal works wherever it runs in the exit list, even after the
   device shutdown has unregistered LOC::. The host runs its exit list
   last registered first, so after k_inst this runs before the library's
   handlers. */
#include "k_break.h"
#include "k_err.h"
#include "k_buf.h"
#include "k_name.h"
#include "k_host.h"
#include "dos.h"

static TEXT scratch[K_NAMELEN];   /* empty: none */
static UWORD hooked;

static void removeScratch(void)
{
    K_REGS r = k_regs(DOS_AX(DOS_FN_UNLINK, 0), 0, 0, 0, scratch);

    if (!scratch[0])
        return;
    k_intraw(&r);
    scratch[0] = 0;
}

SINT k_scratch(const TEXT *name)
{
    TEXT full[K_NAMELEN];
    K_FPARSE pf;
    SINT ret;

    if (name == nullptr) {
        scratch[0] = 0;
        return 0;
    }
    ret = k_fparse(name, nullptr, full, &pf);
    if (ret < 0)
        return ret;
    if (!hooked) {
        if (dos_atexit(removeScratch) != 0)
            return K_ERR_GENERAL;
        hooked = 1;
    }
    k_scpy(scratch, full + pf.system);
    return 0;
}
