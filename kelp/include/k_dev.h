/* Device table and filing-system registry. */
#ifndef K_DEV_H
#define K_DEV_H

#include "k_types.h"

#endif
