/* The object layouts and helpers shared by the modules of the LOC::
   filing system, private to the library. */
#ifndef LOC_IMPL_H
#define LOC_IMPL_H

#include "k_loc.h"
#include "k_host.h"
#include "k_buf.h"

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

/* The opens of slot 0 other than the binary one. */
SWORD loc_textopen(void **handle);
SWORD loc_diropen(void **handle, TEXT *name, UINT mode);
SWORD loc_drvopen(void **handle, TEXT *name, UINT mode);

/* Every work area for a name holds 128 bytes: at most 127 characters. */
#define LOC_WORK 128

/* Length of s, or max + 1 when s is longer than max characters; never
   reads more than max + 1 characters. */
static inline UINT loc_boundlen(const TEXT *s, UINT max)
{
    UINT n = 0;
    while (n <= max && s[n])
        n++;
    return n;
}

/* Copy s into a work area of LOC_WORK bytes; -38 when it does not fit. */
static inline SWORD loc_work(TEXT *work, const TEXT *s)
{
    UINT n = loc_boundlen(s, LOC_WORK - 1);
    if (n > LOC_WORK - 1)
        return K_ERR_NAME;
    k_bcpy(work, s, n);
    work[n] = 0;
    return 0;
}

/* True when the path handed to an operation is the merged name that the
   last resolution left, so that _PF describes it. */
static inline int loc_merged(const TEXT *path)
{
    return path == nameScratch + K_PREFIXLEN;
}

/* The part lengths of a path: those the last resolution left when the
   path is its merged name, else the path's own. */
static inline SWORD loc_parts(const TEXT *path, K_FPARSE *p)
{
    if (loc_merged(path)) {
        *p = _PF;
        return 0;
    }
    return loc_splitname(path, p);
}

/* Complete a request: store its result, post the I/O signal. */
static inline SINT loc_done(K_IRQ *irq, SINT result)
{
    *irq->status = result;
    k_iosignal();
    return 0;
}

/* Set a binary file object's position and the host's file pointer to
   target; a host refusal is an internal fault (K_PANIC_SEEK). */
void loc_position(LOC_FILE *f, SLONG target);

/* Issue a request straight to the handler of obj, bypassing the layers
   hooked on it, and wait for it: the result is the final status. */
SINT loc_below(void *obj, SINT type, void *first, void *second);

#endif
