/* k_replace: a finished file put in place of a name in one host step,
   through the host's extension "rename, replacing" (E6h). */
#include "k_break.h"
#include "k_err.h"
#include "k_name.h"
#include "k_alloc.h"
#include "k_buf.h"
#include "k_file.h"
#include "k_intms.h"
#include "loc_impl.h"

SINT k_replace(void *h, const TEXT *name)
{
    TEXT full[K_NAMELEN];
    K_FPARSE pf;
    K_REGS r;
    LOC_FILE *f = (LOC_FILE *)h;
    const TEXT *leaf;
    SINT ret = k_fparse(name, nullptr, full, &pf);

    if (ret >= 0 && (k_bcmp(full, pf.system, (TEXT *)"LOC::", 5) != 0 ||
                     (f != nullptr && f->hdr.handler != loc_fileio)))
        ret = K_ERR_NOTSUP;
    if (ret < 0) {
        if (f != nullptr)
            k_close(f);
        return ret;
    }
    if (f == nullptr) {
        r = k_regs(DOS_AX(DOS_FN_REPLACE, DOS_REPLACE_CHECK), 0, 0, 0, full + pf.system);
        ret = k_intms(&r);
        return ret < 0 ? ret : _RESCX == 1;
    }
    /* The host takes the last component alone: the directory is the
       file's own. It takes '/' as a separator too, so a name part may
       hold directories: the last component follows the last of them. */
    leaf = full + pf.system + pf.device + pf.path;
    for (const TEXT *p = leaf; *p; p++)
        if (*p == '/')
            leaf = p + 1;
    r = k_regs(DOS_AX(DOS_FN_REPLACE, DOS_REPLACE_DO), f->handle, 0, 0, (void *)leaf);
    ret = k_intms(&r);
    f->hdr.handler = k_closed;
    k_free(f);
    return ret;
}
