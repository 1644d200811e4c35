/* Command line and flags. */
#ifndef K_CMD_H
#define K_CMD_H

#include "k_types.h"

#endif
