/* The utility layer: reports of failed steps. */
#ifndef U_UTIL_H
#define U_UTIL_H

#include "k_types.h"

#endif
