/* Circular queues. */
#ifndef K_QUE_H
#define K_QUE_H

#include "k_types.h"

#endif
