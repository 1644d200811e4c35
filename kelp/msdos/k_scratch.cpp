/* The scratch file of a run, removed at process end unless given up.
   The host holds the file's directory and the file itself from the
   moment it is named (its extension E5h), so the removal reaches that
   file wherever its directory has gone meanwhile, and needs no filing
   system: it works wherever it runs in the exit list, even after the
   device shutdown has unregistered LOC::. The host runs its exit list
   last registered first, so after k_inst this runs before the library's
   handlers. */
#include "k_break.h"
#include "k_err.h"
#include "k_buf.h"
#include "k_name.h"
#include "k_host.h"
#include "dos.h"

static UWORD hooked;

static void removeScratch(void)
{
    K_REGS r = k_regs(DOS_AX(DOS_FN_SCRATCH, DOS_SCRATCH_REMOVE));

    k_intraw(&r);
}

SINT k_scratch(const TEXT *name)
{
    TEXT full[K_NAMELEN];
    K_FPARSE pf;
    K_REGS r;
    SINT ret;

    if (name == nullptr) {
        r = k_regs(DOS_AX(DOS_FN_SCRATCH, DOS_SCRATCH_FORGET));
        k_intraw(&r);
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
    r = k_regs(DOS_AX(DOS_FN_SCRATCH, DOS_SCRATCH_NAME), 0, 0, 0, full + pf.system);
    k_intraw(&r);
    return r.carry ? K_ERR_GENERAL : 0;
}
