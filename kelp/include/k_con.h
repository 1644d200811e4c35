/* Console input and output. */
#ifndef K_CON_H
#define K_CON_H

#include "k_types.h"

#endif
