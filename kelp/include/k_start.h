/* Process start: the program's main routine and the start-up sequence. */
#ifndef K_START_H
#define K_START_H

#include "k_types.h"

/* A program built on Kelp defines this as its main routine; its result is
   the process exit code. */
int kmain(void);

/* The start-up sequence the host run time carries out before kmain:
   the allocator's start, the command-line capture, the country settings.
   Tests call it (after dos_start) to start the library without kmain. */
void k_startup(void);

#endif
