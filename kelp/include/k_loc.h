/* The LOC:: local filing system: the device entry K_FILE, its twelve
   operations, and the I/O objects it opens (binary files, text layers,
   directory lists and drive lists). */
#ifndef K_LOC_H
#define K_LOC_H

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

/* Binary file object. */
typedef struct LOC_FILE {
    K_IOHDR hdr;
    UWORD mode;         /* open mode, format bits 0x10 and 0x20 cleared */
    UWORD handle;       /* host file handle */
    SLONG position;     /* equals the host's file pointer between requests */
    SLONG size;
} LOC_FILE;

#define LOC_TEXTBUF 1024
#define LOC_RECMAX  256

/* Text layer, hooked on top of a binary file object. */
typedef struct LOC_TEXT {
    K_IOHDR hdr;        /* top: the binary object beneath */
    SLONG position;     /* offset of the next character delivered */
    SLONG recstart;     /* offset of the last record read or written */
    UBYTE *rp;          /* next unread byte of buf */
    UBYTE *ep;          /* end of the valid bytes; rp == ep: empty */
    UBYTE buf[LOC_TEXTBUF];
} LOC_TEXT;

/* Directory list. */
typedef struct LOC_DIR {
    K_IOHDR hdr;
    SWORD pending;      /* 0: an entry waits in dta; else the next read's error */
    DTA dta;
} LOC_DIR;

/* Drive list. */
typedef struct LOC_DRV {
    K_IOHDR hdr;
    UWORD next;         /* next drive to probe, 1 for A: */
} LOC_DRV;

/* Frame. */
SWORD loc_install(void);
SWORD loc_remove(void);

/* Slot 0 and the objects it opens. */
SWORD loc_open(void **handle, TEXT *name, UINT mode);
SINT loc_fileio(void *obj, K_IRQ *irq);
SWORD loc_textopen(void **handle);
SINT loc_textio(void *obj, K_IRQ *irq);
SINT loc_readrec(LOC_TEXT *t, K_IRQ *irq);
SWORD loc_diropen(void **handle, TEXT *name, UINT mode);
SINT loc_dirio(void *obj, K_IRQ *irq);
SWORD loc_drvopen(void **handle, TEXT *name, UINT mode);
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
