/* Command line and flags. */
#ifndef K_CMD_H
#define K_CMD_H

#include "k_types.h"

/* The record of a string-list flag (format type '*') and of the positional
   arguments: argp[0..argc-1] receive the strings found, at most argm. */
typedef struct K_GETFLG {
    UWORD argc;
    UWORD argm;
    TEXT **argp;
} K_GETFLG;

/* The start-up copy of the command line: the program's full path and its
   zero, the tail length L (one byte), then the L bytes of the tail without
   a terminating zero. Set once at start-up. */
extern TEXT *DATCOMMANDPTR;

/* Start-up: keeps the program path and the command tail in DATCOMMANDPTR. */
void captureCommandLine(void);

/* Copies the command tail into buf and ends it with a zero; buf must hold
   L + 1 bytes (at most 128). */
void k_getcom(TEXT *buf);

/* The start-up copy of the command line (DATCOMMANDPTR). */
TEXT *k_getcoml(void);

/* Parses the command text cmd by the flag format fmt ("O*,R#,S#,B!"): one
   destination address per format item, then one K_GETFLG for the
   positional words. String values are written back into cmd, one after
   another from its start. Returns 0, -1 (bad format), -2 (an option no item
   names, characters after a number or a switch), -6 (a number too large, a
   full string record) or -7 (cmd does not fit 258 bytes with its zero). */
SINT k_getflg(TEXT *cmd, const TEXT *fmt, ...);

#endif
