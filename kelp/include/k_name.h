/* File names, paths and defaults. */
#ifndef K_NAME_H
#define K_NAME_H

#include "k_types.h"

#endif
