/* The LOC:: frame: the device entry K_FILE, the filing-system record with
   its operations in slot order, install and remove. */
#include "loc_impl.h"

static KFSYS locFsys = {
    nullptr, "LOC::", nullptr, nullptr,
    {
        loc_open,       /* 0 */
        loc_rename,     /* 1 */
        loc_delete,     /* 2 */
        loc_finfo,      /* 3 */
        loc_sfstat,     /* 4 */
        loc_fparse,     /* 5 */
        loc_mkdir,      /* 6 */
        loc_dinfo,      /* 7 */
        loc_testpth,    /* 8 */
        loc_ninfo,      /* 9 */
        loc_chdir,      /* 10 */
        loc_fdate,      /* 11 */
    },
};

k_dent K_FILE = { nullptr, "LOC", loc_install, loc_remove, loc_open };

static void *savedCritVector;

SWORD loc_install(void)
{
    K_REGS r = k_regs(DOS_AX(DOS_FN_GETVEC, 0x24));
    void *mine = reinterpret_cast<void *>(&loc_criterr);

    k_intraw(&r);
    /* A second install must not take our own handler for the host's. */
    if (r.es != mine)
        savedCritVector = r.es;
    r = k_regs(DOS_AX(DOS_FN_SETVEC, 0x24), 0, 0, 0, mine);
    k_intraw(&r);
    return kfsysadd(&locFsys);
}

SWORD loc_remove(void)
{
    if (savedCritVector) {
        K_REGS r = k_regs(DOS_AX(DOS_FN_SETVEC, 0x24), 0, 0, 0, savedCritVector);
        k_intraw(&r);
        savedCritVector = nullptr;
    }
    return kfsysrem("LOC");
}
