/* Console input and output. */
#ifndef K_CON_H
#define K_CON_H

#include "k_types.h"

/* The standard handles. */
#define K_STDIN  0
#define K_STDOUT 1
#define K_STDERR 2

/* One unbuffered host write of n bytes to standard output or standard
   error. The result is the host's: the count written, or its error
   number when the write failed (not reported otherwise). */
SINT writeStdout(const TEXT *p, UINT n);
SINT writeStderr(const TEXT *p, UINT n);

/* The text (at most 258 bytes of it) then CR LF to standard output;
   returns the host's result of the CR LF write. */
SINT k_puts(const TEXT *s);

/* The low byte of c to standard output. */
SINT k_putch(SINT c);

/* Formatted text, at most 258 bytes of it (cut beyond), to standard
   output or standard error as it is: no zero, no line end. */
SINT k_print(const TEXT *fmt, ...);
SINT k_eprint(const TEXT *fmt, ...);

/* A formatted line to standard output: the text up to its first zero
   byte, at most 257 bytes of it, then CR LF. */
SINT k_printf(const TEXT *fmt, ...);

/* A formatted line to standard error: at most 258 bytes of text, then
   CR LF, in one write. */
SINT k_eprintf(const TEXT *fmt, ...);

/* Read one line (one host read of at most 256 bytes) from standard
   input into buf, which holds 257 bytes; a closing CR LF is cut off.
   Returns 0 for a line, 1 at end of input (buf then empty). */
SINT k_gets(TEXT *buf);

/* The next key from the console, 0 to 255, without echo. A key the host
   gives as two codes (a zero, then the scan code) takes two calls. At
   the end of input the host answers CR; when the host refuses the call
   the result is K_KEYEND, which no key has. */
SINT k_getch(void);
#define K_KEYEND (-1)

/* Print the prompt and let the user type and edit one line of at most
   max characters into buf (max + 1 bytes); returns its length. */
SINT k_getl(const TEXT *prompt, TEXT *buf, SINT max);

#endif
