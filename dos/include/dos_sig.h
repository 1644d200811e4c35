/* Interruptions of a program by its host: an interrupt from the
   keyboard, a request to terminate, a hang-up, and the other signals
   that ask a process to end (quit, the user's two, the timers', the CPU
   limit). */
#ifndef DOS_SIG_H
#define DOS_SIG_H

#ifdef __cplusplus
extern "C" {
#endif

/* At program start: they are handled here from now on (one the
   program was started with ignored stays ignored), and the signal of an
   exceeded file size limit is ignored, so that such a write comes back
   short instead of ending the process. */
void dos_sig_start(void);

/* From now on an interruption is noted for dos_sig_noted instead of
   ending the process at once, until the process ends: the program stops
   at a point of its own choosing. */
void dos_sig_catch(void);

/* The host's number of the first interruption noted, or 0. */
int dos_sig_noted(void);

/* At process end, after the exit list: a process whose run an
   interruption ended ends by that signal, as it would have at once. */
void dos_sig_end(void);

#ifdef __cplusplus
}
#endif

#endif
