/* File access: open, read, write, seek, close and the whole-file calls; information records. */
#ifndef K_FILE_H
#define K_FILE_H

#include "k_types.h"
#include "k_io.h"

/* Open mode, method (bits 0-3). */
#define K_OPEN_EXISTING   0x00
#define K_OPEN_NEW        0x01
#define K_OPEN_REPLACE    0x02
#define K_OPEN_APPEND     0x03
#define K_OPEN_UNIQUE     0x04
#define K_OPEN_METHOD     0x0F

/* Open mode, format (bits 4-7). */
#define K_FMT_BINARY      0x00
#define K_FMT_BINARY_ALT  0x10
#define K_FMT_TEXT        0x20
#define K_FMT_DIRECTORY   0x30
#define K_FMT_REFUSED     0x40    /* refused by LOC:: */
#define K_FMT_DRIVES      0x50
#define K_FMT_FSYSLIST    0x60
#define K_OPEN_FORMAT     0xF0

/* Open mode, access (bits 8-11). */
#define K_ACC_UPDATE      0x100
#define K_ACC_SHARE       0x400

/* Modes from here up name no device: k_open refuses them. */
#define K_OPEN_NODEV      0x8000

/* Seek modes of byte streams, and those the text layer adds. */
#define K_SEEK_START      1
#define K_SEEK_END        2
#define K_SEEK_CURRENT    3
#define K_SEEK_RECORD     4
#define K_SEEK_SETRECORD  5
#define K_SEEK_REWIND     6

/* Attribute bits of K_INFO and k_sfstat. */
#define K_ATTR_WRITABLE   0x0001
#define K_ATTR_HIDDEN     0x0002
#define K_ATTR_SYSTEM     0x0004
#define K_ATTR_VOLUME     0x0008
#define K_ATTR_DIRECTORY  0x0010
#define K_ATTR_MODIFIED   0x0020

/* One directory entry. */
typedef struct K_INFO {
    UWORD version;
    UWORD attributes;
    ULONG size;         /* bytes; 0 for directories */
    ULONG modified;     /* seconds since 1 January 1970, local time */
} K_INFO;

/* One disk. */
typedef struct K_DINFO {
    UWORD version;
    UWORD media;        /* 0x8001 diskette, 0x8002 fixed disk, 0x8000 other */
    UWORD removable;
    ULONG size;         /* capacity in bytes */
    ULONG free;         /* free bytes */
    TEXT volume[32];    /* volume label, empty when none */
    SWORD extStatus;
} K_DINFO;

/* The filing system itself. */
typedef struct K_NINFO {
    UWORD version;
    UWORD release;
    UWORD flags;
} K_NINFO;

/* Handles. */
SINT k_open(void **handle, TEXT *name, UINT mode);
SINT k_read(void *h, void *buf, UINT len);
SINT k_write(void *h, void *buf, UINT len);
SINT k_seek(void *h, SINT mode, SLONG *offset);
SINT k_close(void *h);

/* The open of the built-in device "FIL", and the filing-system list. */
SINT dispatchOpen(void **handle, TEXT *name, UINT mode);
SINT openFsysList(void **handle);
SINT readFsysList(void *obj, K_IRQ *irq);

/* Whole-file operations. */
SINT k_rename(const TEXT *oldname, const TEXT *newname);
SINT k_delete(const TEXT *name);
SINT k_finfo(const TEXT *name, K_INFO *info);
SINT k_sfstat(const TEXT *name, UINT set, UINT mask);
SINT k_mkdir(const TEXT *name);
SINT k_dinfo(const TEXT *name, K_DINFO *info);
SINT k_ninfo(const TEXT *name, K_NINFO *info);
SINT k_fdate(const TEXT *name, ULONG time);

#endif
