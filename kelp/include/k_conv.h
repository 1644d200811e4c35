/* Number and text conversions. */
#ifndef K_CONV_H
#define K_CONV_H

#include "k_types.h"

#endif
