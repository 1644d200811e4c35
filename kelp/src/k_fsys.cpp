/* The filing-system registry. Prefixes are compared over their five
   characters ignoring case, so "loc::anything" selects "LOC::". */
#include "k_dev.h"
#include "k_buf.h"

// Keeps the filing systems in a linked list threaded through their own records, newest first.
// Lookup wants a name with its full prefix, removal takes the bare letters and adds the colons,
// and both adding and removing rely on the lookup.
KFSYS *fsysList;

// A result of 1 means the name has no prefix, which lets resolveName fall back to another source.
SWORD findFilingSystem(const TEXT *name, KFSYS **out)
{
    KFSYS *fs;
    int n;

    for (n = 0; n < 5 && name[n]; n++)
        ;
    if (n < 5 || name[3] != ':' || name[4] != ':')
        return 1;
    for (fs = fsysList; fs; fs = fs->next)
        if (k_bcmpi(fs->name, K_PREFIXLEN, name, K_PREFIXLEN) == 0) {
            if (out)
                *out = fs;
            return 0;
        }
    return K_ERR_NOFSYS;
}

SWORD kfsysadd(KFSYS *fs)
{
    if (findFilingSystem(fs->name, nullptr) == 0)
        return K_ERR_EXISTS;
    fs->next = fsysList;
    fsysList = fs;
    if (fs->install)
        fs->install();
    return 0;
}

SWORD kfsysrem(const TEXT *name)
{
    TEXT full[K_PREFIXLEN + 1];
    KFSYS *fs, **link;
    SINT r;
    int n;

    for (n = 0; n < 4 && name[n]; n++)
        ;
    if (n > 3)
        return K_ERR_NOFILE;
    k_scpy(k_scpy(full, name), "::");
    if (findFilingSystem(full, &fs) != 0)
        return K_ERR_NOFILE;
    // A negative answer vetoes the removal: the system stays linked.
    if (fs->remove && (r = fs->remove()) < 0)
        return r;
    for (link = &fsysList; *link != fs; link = &(*link)->next)
        ;
    *link = fs->next;
    return 0;
}
