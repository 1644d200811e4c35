/* The MS-DOS services that the Kelp port calls, provided on POSIX.
   This layer knows nothing of the library above it: it speaks in
   registers, host error numbers and host handles only. */
#ifndef DOS_H
#define DOS_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Registers of one INT 21h call. AH (high byte of ax) is the function.
   The two far pointers are flat pointers here:
     ds - the DS:DX argument (DS:SI for function 47h, the new vector of 25h)
     es - the ES:DI argument (new name of 56h); ES:BX result of 2Fh and 35h
   On return carry is 1 when the call failed, and ax then holds the host
   error number. */
typedef struct DOS_REGS {
    uint16_t ax, bx, cx, dx, si, di;
    void *ds;
    void *es;
    uint16_t carry;
} DOS_REGS;

/* Issue INT 21h. */
void dos_int21(DOS_REGS *r);

/* Read (ah 3Fh) or write (ah 40h) count bytes on a handle, as dos_int21
   would with BX the handle, CX the count and DS:DX the buffer, but
   without the register record: the same work, the same test controls,
   critical errors raised through vector 24h the same way. Returns 0 with
   *done the count transferred (AX), or the host error number (carry
   set, dos_err.h); any other ah is an invalid function. */
int dos_rw(uint8_t ah, uint16_t handle, void *buf, uint16_t count, uint16_t *done);

/* A critical-error handler as stored at vector 24h: entered with AH the
   error flags, AL the drive, DI's low byte the critical-error code;
   returns the action (DOS_INT24_IGNORE, _RETRY or _FAIL, dos_err.h). */
typedef uint8_t (*DOS_INT24)(uint16_t ax, uint16_t di);

/* The handler the host itself has at vector 24h before a program
   installs one. While it is in place a critical error reaches the caller
   as the ordinary host error for the condition. */
uint8_t dos_host_int24(uint16_t ax, uint16_t di);

/* Program start: make sure descriptors 0 to 2 are open (on /dev/null
   where one is closed), ignore SIGPIPE, and lay out the environment block
   and the command tail from the process's arguments and environment. Returns 0, or -1 after it has
   reported on standard error a tail that does not fit 127 characters. */
int dos_start(int argc, char **argv, char **envp);

/* The environment block: the environment strings, each ended by a zero,
   an empty string, a 16-bit count (1, little-endian), the program's full
   path ended by a zero. */
const char *dos_envblock(void);

/* The command tail as at offset 80h of the program segment prefix:
   length byte, the text (a leading blank and the arguments joined by
   single blanks), a closing CR. */
const uint8_t *dos_cmdtail(void);

/* The run time's exit list and process exit. */
int dos_atexit(void (*fn)(void)); /* 0, or -1 when the list is full */
void dos_exit(int code);          /* runs the exit list, then ends */

#ifdef __cplusplus
}
#endif

#endif
