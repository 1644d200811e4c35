/* The formatted output engine. */
#ifndef K_FMT_H
#define K_FMT_H

#include "k_types.h"

#endif
