/* File names, paths and defaults. */
#ifndef K_NAME_H
#define K_NAME_H

#include "k_types.h"

struct KFSYS;

/* Lengths of the parts of a full name, in the order they stand. */
typedef struct K_FPARSE {
    UBYTE system;   /* filing-system prefix, always K_PREFIXLEN */
    UBYTE device;   /* drive, colon included */
    UBYTE path;     /* directory, both backslashes included */
    UBYTE name;     /* file name */
    UBYTE ext;      /* extension, dot included */
    UBYTE flags;    /* K_PF_... */
} K_FPARSE;

/* Wildcard flags of K_FPARSE. */
#define K_PF_WILD      0x01    /* name or extension holds '*' or '?' */
#define K_PF_WILDNAME  0x02    /* the file name holds one */
#define K_PF_WILDEXT   0x04    /* the extension holds one */

/* Operation codes of k_defdir and k_defdev. */
#define K_DEF_SET  7
#define K_DEF_GET  8

#define K_NAMELEN  128         /* every buffer holding a full name */
#define K_PREFIXLEN  5         /* a filing-system prefix, "LOC::" */

extern K_FPARSE _PF;                   /* the most recent resolution */
extern TEXT nameScratch[K_NAMELEN];    /* its completed full name */
extern TEXT _DEFPATH[K_NAMELEN];       /* prefix, drive and directory */

SINT resolveName(const TEXT *name, const TEXT *related, struct KFSYS **fs);
SINT k_fparse(const TEXT *name, const TEXT *related, TEXT *out, K_FPARSE *pf);
SINT k_getpth(TEXT *out);
SINT k_testpth(const TEXT *name);
SINT k_setpth(const TEXT *name);
SINT k_chdir(const TEXT *name, TEXT *out, SINT direction, const TEXT *child);
SINT k_defdir(TEXT *buf, SINT op);
SINT k_defdev(TEXT *buf, SINT op);

#endif
