/* File access: open, read, write, seek, close and the whole-file calls; information records. */
#ifndef K_FILE_H
#define K_FILE_H

#include "k_types.h"

#endif
