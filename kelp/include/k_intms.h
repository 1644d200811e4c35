/* The host call gate and the host's result registers. */
#ifndef K_INTMS_H
#define K_INTMS_H

#include "k_types.h"

#endif
