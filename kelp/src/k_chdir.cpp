/* The name of a neighbouring directory: the root, the parent or a
   child. Nothing is changed, the default path included. */
#include "k_dev.h"
#include "k_buf.h"

SINT k_chdir(const TEXT *name, TEXT *out, SINT direction, const TEXT *child)
{
    TEXT buf[K_NAMELEN];
    KFSYS *fs;
    SINT r = resolveName(name, nullptr, &fs);

    if (r < 0)
        return r;
    buf[0] = 0;
    if ((r = fs->ops.chdir(nameScratch + K_PREFIXLEN, buf, direction, child)) < 0)
        return r;
    buf[K_NAMELEN - 1] = 0;
    if (5 + k_slen(buf) > K_NAMELEN - 1)
        return K_ERR_NAME;     /* the prefix and the name would not fit a name buffer */
    k_scpy(k_scpy(out, fs->name), buf);
    return 0;
}
