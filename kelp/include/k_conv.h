/* Number and text conversions. */
#ifndef K_CONV_H
#define K_CONV_H

#include "k_types.h"

/* Writers: digits 0-9 then A-Z, most significant first, no zero, sign
   only for negative values; each returns the count written. Digits of
   a 16-bit value take at most 16 bytes, of a 32-bit value 32 (radix 2),
   plus one for the sign. */
SINT k_gtob(TEXT *buf, UINT value, SINT radix);
SINT k_gltob(TEXT *buf, ULONG value, SINT radix);
SINT k_itob(TEXT *buf, SINT value);
SINT k_ltob(TEXT *buf, SLONG value);

/* Readers: parse at *text; on success store the value, move *text past
   the digits and return 0; -1 no number, -6 overflow (then *text stays). */
SINT k_stog(const TEXT **text, UWORD *result, SINT radix);
SINT k_stogl(const TEXT **text, ULONG *result, SINT radix);
SINT k_stoi(const TEXT **text, SWORD *result);

/* The same on a modifiable text. */
static inline SINT k_stog(TEXT **t, UWORD *r, SINT radix)
{ return k_stog((const TEXT **)t, r, radix); }
static inline SINT k_stogl(TEXT **t, ULONG *r, SINT radix)
{ return k_stogl((const TEXT **)t, r, radix); }
static inline SINT k_stoi(TEXT **t, SWORD *r)
{ return k_stoi((const TEXT **)t, r); }

#endif
