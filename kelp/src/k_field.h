/* The field justifier shared by k_jtob and the format engine. */
#ifndef K_FIELD_H
#define K_FIELD_H

#include "k_types.h"

/* k_jtob writing no byte at or past end (end null: no bound). Returns
   the address just past what was written. */
TEXT *k_field(TEXT *out, const TEXT *end, SINT width, const TEXT *src,
              SINT len, SINT mode, SINT fill);

#endif
