/* Buffers, strings and the character tables. */
#ifndef K_BUF_H
#define K_BUF_H

#include "k_types.h"

#endif
