/* I/O objects, requests, semaphores, idle handlers and service vectors. */
#ifndef K_IO_H
#define K_IO_H

#include "k_types.h"

#endif
