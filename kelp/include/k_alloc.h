/* The memory allocator. */
#ifndef K_ALLOC_H
#define K_ALLOC_H

#include "k_types.h"

#endif
