/* Interruptions of a run, and the scratch file a run removes if it ends
   before it has put the file in place. */
#ifndef K_BREAK_H
#define K_BREAK_H

#include "k_types.h"

/* From now on an interrupt, a termination request or a hang-up is noted
   instead of ending the process at once; the program asks k_break at
   its safe points and ends there. However it then ends, the process
   ends by that signal. */
void k_catch(void);

/* Non-zero once an interruption has been noted. */
SINT k_break(void);

/* Names the file to remove if the process ends (k_exit, k_abort,
   upanic, k_panic) before k_scratch(NULL) gives it up. The removal runs
   before the library's exit handlers and needs no filing system. 0, or
   the name's parse error. */
SINT k_scratch(const TEXT *name);

/* The host's mark of this process (on MS-DOS the segment of its program
   segment prefix): processes that run at the same time have different
   ones, so it sets apart the scratch names of parallel runs. */
UWORD k_psp(void);

#endif
