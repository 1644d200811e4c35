/* The LOC:: local filing system: the device entry K_FILE, its twelve
   operations, the request handlers of the objects it opens (binary files,
   text layers, directory lists and drive lists) and the host's find
   record. */
#ifndef K_LOC_H
#define K_LOC_H

#include <stddef.h>
#include "k_types.h"
#include "k_io.h"
#include "k_dev.h"
#include "k_file.h"
#include "k_name.h"

/* The device entry "LOC": its install registers LOC:: and takes over the
   critical-error interrupt, its remove gives both back. */
extern k_dent K_FILE;

/* The host's find record (disk transfer area) as find first and find
   next fill it: 43 bytes, fields at fixed offsets. */
#pragma pack(push, 1)
typedef struct DTA {
    UBYTE search[21];   /* the host's search state */
    UBYTE attrib;       /* 21: host attribute byte */
    UWORD time;         /* 22: host time word */
    UWORD date;         /* 24: host date word */
    ULONG size;         /* 26: file size */
    TEXT name[13];      /* 30: 8.3 name, NUL-terminated */
} DTA;
#pragma pack(pop)
static_assert(sizeof(DTA) == 43 && offsetof(DTA, attrib) == 21 && offsetof(DTA, time) == 22
              && offsetof(DTA, date) == 24 && offsetof(DTA, size) == 26 && offsetof(DTA, name) == 30,
              "the host's find record");

/* Frame. */
SWORD loc_install(void);
SWORD loc_remove(void);

/* Slot 0 and the objects it opens. */
SWORD loc_open(void **handle, TEXT *name, UINT mode);
SINT loc_fileio(void *obj, K_IRQ *irq);
SINT loc_textio(void *obj, K_IRQ *irq);
SINT loc_readrec(struct LOC_TEXT *t, K_IRQ *irq);   /* the text layer, its layout the port's own */
SINT loc_dirio(void *obj, K_IRQ *irq);
SINT loc_drvio(void *obj, K_IRQ *irq);

/* Slot 5: name completion. loc_splitname stores the lengths of the
   device, path, name and extension of s in parts. */
SWORD loc_fparse(const TEXT *name, const TEXT *related, const TEXT *defpath,
                 TEXT *out, K_FPARSE *pf);
SWORD loc_splitname(const TEXT *s, K_FPARSE *parts);

/* The other ten slots. */
SWORD loc_rename(TEXT *path, const TEXT *newname);
SWORD loc_delete(TEXT *path);
SWORD loc_finfo(TEXT *path, K_INFO *info);
SWORD loc_sfstat(TEXT *path, UINT set, UINT mask);
SWORD loc_mkdir(TEXT *path);
SWORD loc_mklevel(TEXT *path);
SWORD loc_dinfo(TEXT *path, K_DINFO *info);
SWORD loc_testpth(TEXT *path);
SWORD loc_ninfo(K_NINFO *info);
SWORD loc_chdir(TEXT *path, TEXT *out, SINT direction, const TEXT *child);
SWORD loc_fdate(TEXT *path, ULONG time);

/* Host directory search and entry conversion, shared with the lists. */
SWORD loc_find(const TEXT *pattern, DTA *dta, SWORD flag);
SWORD loc_getinfo(const TEXT *path, K_INFO *info);
SWORD loc_dofinfo(const DTA *dta, K_INFO *info);

#endif
