/* Buffers, strings and the character tables. */
#ifndef K_BUF_H
#define K_BUF_H

#include "k_types.h"

/* Character tables of code page 850, indexed by k_uch(c). */
extern const UBYTE _XTYPE[256];   /* class bits below */
extern const UBYTE _XFOLD[256];   /* fold: capitals, accents removed */
extern const UBYTE _XUPPER[256];  /* upper case, accents kept */

/* Class bits of _XTYPE. */
#define K_XUPPER  0x01   /* upper-case letter */
#define K_XLOWER  0x02   /* lower-case letter */
#define K_XDIGIT  0x04   /* decimal digit */
#define K_XSPACE  0x08   /* white space */
#define K_XPUNCT  0x10   /* punctuation */
#define K_XCNTRL  0x20   /* control character */
#define K_XHEX    0x40   /* hexadecimal digit */
#define K_XBLANK  0x80   /* blank */
#define K_XALPHA  (K_XUPPER | K_XLOWER)                           /* letter */
#define K_XPRINT  (K_XALPHA | K_XDIGIT | K_XPUNCT | K_XBLANK)     /* shown as itself */

/* Counted buffers: a zero byte has no special meaning. Each writer
   returns the address just past the last byte written. */
void *k_bcpy(void *dst, const void *src, UINT n);
void *k_bfil(void *dst, UINT n, SINT byte);
void *k_zfil(void *dst, UINT n);
SINT k_bcmp(const void *l, SINT ln, const void *r, SINT rn);
SINT k_bcmpi(const TEXT *l, SINT ln, const TEXT *r, SINT rn);

/* The index k_bloc, k_sloc and k_slocr return when the byte is not there. */
#define K_NOTFOUND (-1)

SINT k_bloc(const void *buf, SINT n, SINT byte);

/* Typed forms, so a copy into a text or byte buffer chains without a cast. */
static inline TEXT *k_bcpy(TEXT *d, const void *s, UINT n)
{ return (TEXT *)k_bcpy((void *)d, s, n); }
static inline UBYTE *k_bcpy(UBYTE *d, const void *s, UINT n)
{ return (UBYTE *)k_bcpy((void *)d, s, n); }
static inline TEXT *k_bfil(TEXT *d, UINT n, SINT b)
{ return (TEXT *)k_bfil((void *)d, n, b); }
static inline UBYTE *k_bfil(UBYTE *d, UINT n, SINT b)
{ return (UBYTE *)k_bfil((void *)d, n, b); }
static inline TEXT *k_zfil(TEXT *d, UINT n)
{ return (TEXT *)k_zfil((void *)d, n); }
static inline UBYTE *k_zfil(UBYTE *d, UINT n)
{ return (UBYTE *)k_zfil((void *)d, n); }

/* Zero-terminated strings. */
SINT k_slen(const TEXT *s);
TEXT *k_scpy(TEXT *dst, const TEXT *src);
TEXT *k_scat(TEXT *dst, const TEXT *src);
TEXT *k_scpym(TEXT *dst, ...);           /* sources, then a null pointer */
SINT k_scmp(const TEXT *l, const TEXT *r);
SINT k_scmpi(const TEXT *l, const TEXT *r);
void k_sconf(TEXT *s);
SINT k_sloc(const TEXT *s, SINT c);
SINT k_slocr(const TEXT *s, SINT c);
TEXT *k_skipch(const TEXT *s);
TEXT *k_skipwh(const TEXT *s);

#endif
