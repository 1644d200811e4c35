/* Date and time, country settings. */
#ifndef K_TIME_H
#define K_TIME_H

#include "k_types.h"

#endif
