/* Interruptions of a run, the scratch file a run removes if it ends
   before it has put the file in place, and its putting in place. */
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

/* Puts the file open as h (a binary LOC:: file, written to its end) in
   place of name, in the directory h was opened in, and closes h whatever
   the outcome. The name is never missing meanwhile: it holds the older
   file until the new one takes its place in one step. An existing entry
   keeps its case, permission bits and, where the process may set them,
   its owner; its replacement is on the disk before it takes the name. A
   symbolic link under the name stays, and the file it leads to is
   replaced. 0, or the error (K_ERR_WRITE for a flush, close or rename
   that failed for want of room or by an I/O error; the name then as it
   was, h's file still under its own name). With h null, only whether
   name could be replaced: K_ERR_DENIED for a symbolic link leading
   nowhere, else 1 when nothing is under the name, 0 when an entry is. */
SINT k_replace(void *h, const TEXT *name);

/* The host's mark of this process (on MS-DOS the segment of its program
   segment prefix): processes that run at the same time have different
   ones, so it sets apart the scratch names of parallel runs. */
UWORD k_psp(void);

#endif
