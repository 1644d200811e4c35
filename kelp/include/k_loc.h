/* The LOC:: local filing system. */
#ifndef K_LOC_H
#define K_LOC_H

#include "k_types.h"

#endif
