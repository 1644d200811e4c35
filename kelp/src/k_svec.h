/* What the I/O wait asks of the service vectors; private to the library. */
#ifndef K_SVEC_H
#define K_SVEC_H

#include "k_types.h"

/* Offer the I/O signal just taken to the armed vectors in turn: 1 when
   one claimed it (its fn answered nonzero), 0 when none did. */
SINT svecOffer(void);

#endif
