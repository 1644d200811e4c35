/* Device table and filing-system registry. */
#ifndef K_DEV_H
#define K_DEV_H

#include "k_types.h"
#include "k_file.h"
#include "k_name.h"

/* Device entry. The caller owns it; the library only links it. */
typedef struct k_dent {
    struct k_dent *next;
    TEXT name[4];                   /* three characters and a zero */
    SINT (*install)(void);          /* may be null; result not used */
    SINT (*remove)(void);           /* may be null */
    SINT (*open)(void **handle, TEXT *name, UINT mode);
} k_dent;
typedef k_dent K_DEVICE;

/* The twelve operations of a filing system, in slot order. A path is
   the merged full name after the five-character prefix. */
typedef struct KFSOPS {
    SINT (*open)(void **handle, TEXT *path, UINT mode);                 /* 0 */
    SINT (*rename)(TEXT *path, const TEXT *newname);                          /* 1 */
    SINT (*del)(TEXT *path);                                            /* 2 */
    SINT (*finfo)(TEXT *path, K_INFO *info);                            /* 3 */
    SINT (*sfstat)(TEXT *path, UINT set, UINT mask);                    /* 4 */
    SINT (*parse)(const TEXT *name, const TEXT *related, const TEXT *defpath,
                  TEXT *out, K_FPARSE *pf);                             /* 5 */
    SINT (*mkdir)(TEXT *path);                                          /* 6 */
    SINT (*dinfo)(TEXT *path, K_DINFO *info);                           /* 7 */
    SINT (*testpth)(TEXT *path);                                        /* 8 */
    SINT (*ninfo)(K_NINFO *info);                                       /* 9 */
    SINT (*chdir)(TEXT *path, TEXT *out, SINT direction, const TEXT *child);  /* 10 */
    SINT (*fdate)(TEXT *path, ULONG time);                              /* 11 */
} KFSOPS;

/* Filing-system record. The caller owns it; the library only links it. */
typedef struct KFSYS {
    struct KFSYS *next;
    TEXT name[K_PREFIXLEN + 1];     /* "LOC::" */
    SINT (*install)(void);          /* may be null; result not used */
    SINT (*remove)(void);           /* may be null; negative refuses */
    KFSOPS ops;
} KFSYS;

/* Devices. */
k_dent *k_devfnd(const TEXT *name, k_dent **prev);
void k_devadd(k_dent *dent);
SWORD k_devrem(const TEXT *name);
void k_ioinst(k_dent **list);
void k_inst(k_dent *first, ...);
void shutdownDevices(void);

/* Filing systems. The list is most recently registered first. */
extern KFSYS *fsysList;
SWORD kfsysadd(KFSYS *fs);
SWORD kfsysrem(const TEXT *name);
SWORD findFilingSystem(const TEXT *name, KFSYS **out);

#endif
