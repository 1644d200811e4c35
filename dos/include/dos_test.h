/* Test controls of the host layer. For tests only: programs never call
   these. Each armed control applies to the next call of the named
   function (AH) only, then disarms itself. */
#ifndef DOS_TEST_H
#define DOS_TEST_H

#include <stdint.h>

#include "dos_fn.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Report this major version from function 30h (default 5). */
void dos_test_version(uint8_t major);

/* The next call of function ah fails with host error err, doing nothing. */
void dos_test_fail(uint8_t ah, uint16_t err);

/* The next call of function ah raises critical error code (INT 24h, low
   byte of DI) before it would touch anything; the installed handler's
   answer decides: fail gives host error 83 (version 3 or more), ignore
   lets the call report success without doing its work. */
void dos_test_critical(uint8_t ah, uint8_t code);

/* The next read (3Fh) or write (40h) transfers at most count bytes. */
void dos_test_short(uint8_t ah, uint16_t count);

/* The next write of a handle's buffered data to the host fails as the
   host's write would with errno err (ENOSPC, EDQUOT, EFBIG, EIO, ...),
   whichever call causes it. */
void dos_test_write_out_fails(int err);

/* The count of directory listings the case-insensitive name lookup has
   read so far (listings it keeps and uses again are not counted). */
unsigned long dos_test_listings(void);

/* Disarm everything and restore version 5; the drives are decided again
   from the working directory at the next call that needs them. */
void dos_test_reset(void);

#ifdef __cplusplus
}
#endif

#endif
