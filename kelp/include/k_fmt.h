/* The formatted output engine. */
#ifndef K_FMT_H
#define K_FMT_H

#include "k_types.h"

/* Justification modes of a field. */
#define K_JLEFT   0
#define K_JRIGHT  1
#define K_JCENTRE 2

/* Expand fmt with its arguments into out and return the byte count. No
   terminating zero is written and the output is not bounded: out must
   hold the whole result.
   Directives: "%" [flag fill] [digits] ["*"] ["l"] conversion, where the
   flag is "-" (left), "+" (right, the default) or "=" (centre) and is
   always followed by a fill character ("*": the fill comes from the next
   argument); a width is also a maximum (longer text is cut to it); a
   leading "0" of the width chooses zero fill when no flag chose one.
   Conversions: % d D u U x X o O b B s S c C w W m M f F; a capital
   letter (or "l" before a small one) reads a 32-bit argument, the small
   ones an int-promoted value of which the low 16 bits count. */
SINT k_atob(TEXT *out, const TEXT *fmt, va_list ap);

/* k_atob writing at most max bytes: the text is cut at the limit and
   the count of bytes actually written is returned. The console calls
   format through this into their fixed buffers. */
SINT k_atobn(TEXT *out, SINT max, const TEXT *fmt, va_list ap);

/* k_atob, then a zero after the text; returns the count without it. */
SINT k_atos(TEXT *out, const TEXT *fmt, ...);

/* Place len bytes of src into a field of the given width (-1: the
   length) with the mode and the low byte of fill; the source is cut to
   the width. Returns the address just past the field. */
TEXT *k_jtob(TEXT *out, SINT width, const TEXT *src, SINT len, SINT mode, SINT fill);

#endif
