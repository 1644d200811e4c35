/* Base types of the Kelp library. */
#ifndef K_TYPES_H
#define K_TYPES_H

#include <stddef.h>
#include <stdint.h>
#include <stdarg.h>

typedef char     TEXT;   /* 8-bit character, used by its unsigned value */
typedef int8_t   SBYTE;
typedef uint8_t  UBYTE;
typedef int16_t  SWORD;
typedef uint16_t UWORD;
typedef int16_t  SINT;
typedef uint16_t UINT;
typedef int32_t  SLONG;
typedef uint32_t ULONG;
typedef float    FLOAT;
typedef double   DOUBLE;

/* The unsigned value of a character: every comparison of TEXT and every
   table lookup goes through this, so code page 850 letters above 127
   never turn into negative indexes. */
static inline unsigned k_uch(TEXT c) { return (unsigned char)c; }

#endif
