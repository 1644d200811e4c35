/* Error codes and texts, panics, exit and exit handlers. */
#ifndef K_ERR_H
#define K_ERR_H

#include "k_types.h"

#endif
