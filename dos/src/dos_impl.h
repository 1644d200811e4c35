/* Internal interface of the host layer: one routine per INT 21h function.
   A routine sets its result registers and returns 0 for success, a host
   error number for failure, or dos_critical(...) to raise a critical error
   through vector 24h. The dispatcher owns the carry flag and AX on
   failure. */
#ifndef DOS_IMPL_H
#define DOS_IMPL_H

#include "dos.h"
#include "dos_err.h"
#include "dos_fn.h"

#define DOS_CRIT 0x10000

/* A critical error of the given code (DOS_CE_*); writing tells the
   handler whether the failed access was a write. */
static inline int dos_critical(int code, int writing)
{
    return DOS_CRIT | (writing ? 0x100 : 0) | (code & 0xFF);
}

/* The major version function 30h reports (5). */
extern uint8_t dos_major;

/* The test controls (testctl.cpp, dos_test.h) as the dispatcher asks
   them: what an armed control makes of the next call of function ah.
   They put themselves here when a test arms one; in a program, which
   does not link them, there are none. */
struct DosControls {
    int (*outcome)(uint8_t ah);     /* the result in place of the work, or -1 */
    int (*shortLimit)(uint8_t ah);  /* the most a read or write moves, or -1 */
    int (*writeOutFault)(void);     /* the errno a write-out fails with, or 0 */
};
extern const DosControls *dos_controls;

/* The limit an armed dos_test_short() left for function ah, or -1. */
static inline int dos_short_limit(uint8_t ah)
{
    return dos_controls ? dos_controls->shortLimit(ah) : -1;
}

/* The errno an armed dos_test_write_out_fails() gives the next write of
   buffered data, or 0. */
static inline int dos_write_out_fault(void)
{
    return dos_controls ? dos_controls->writeOutFault() : 0;
}

/* The ending signals held while the buffers change (signals.cpp): one
   that arrives meanwhile is acted on when the last hold is released. */
void dos_sig_hold(void);
void dos_sig_release(void);

/* Console and country (console.cpp, country.cpp) */
int dos_fn_keyin(DOS_REGS *r);    /* 08h: key without echo */
int dos_fn_putstr(DOS_REGS *r);   /* 09h: "$"-terminated string to stdout */
int dos_fn_country(DOS_REGS *r);  /* 38h: country information */

/* Process (exitlist.cpp, psp.cpp) */
int dos_fn_exit(DOS_REGS *r);     /* 4Ch: terminate with AL */
int dos_fn_getpsp(DOS_REGS *r);   /* 62h: BX = the process's prefix segment */

/* Drives and directories */
int dos_fn_reset(DOS_REGS *r);    /* 0Dh: disk reset */
int dos_fn_seldisk(DOS_REGS *r);  /* 0Eh: select disk */
int dos_fn_curdisk(DOS_REGS *r);  /* 19h: current disk */
int dos_fn_setdta(DOS_REGS *r);   /* 1Ah: set DTA */
int dos_fn_getdta(DOS_REGS *r);   /* 2Fh: get DTA */
int dos_fn_dfree(DOS_REGS *r);    /* 36h: disk free space */
int dos_fn_mkdir(DOS_REGS *r);    /* 39h */
int dos_fn_rmdir(DOS_REGS *r);    /* 3Ah */
int dos_fn_chdir(DOS_REGS *r);    /* 3Bh */
int dos_fn_getcwd(DOS_REGS *r);   /* 47h */
int dos_fn_ioctl(DOS_REGS *r);    /* 44h: 0Dh (CX 0860h) and 0Eh */

/* Files */
int dos_fn_create(DOS_REGS *r);   /* 3Ch */
int dos_fn_open(DOS_REGS *r);     /* 3Dh */
int dos_fn_close(DOS_REGS *r);    /* 3Eh */
int dos_fn_read(DOS_REGS *r);     /* 3Fh */
int dos_fn_write(DOS_REGS *r);    /* 40h */
/* The work of 3Fh and 40h without the register record; *done receives
   the count transferred. */
int dos_read(uint16_t handle, void *buf, uint16_t count, uint16_t *done);
int dos_write(uint16_t handle, const void *buf, uint16_t count, uint16_t *done);
int dos_fn_unlink(DOS_REGS *r);   /* 41h */
int dos_fn_lseek(DOS_REGS *r);    /* 42h */
int dos_fn_attrib(DOS_REGS *r);   /* 43h */
int dos_fn_findfirst(DOS_REGS *r);/* 4Eh */
int dos_fn_findnext(DOS_REGS *r); /* 4Fh */
int dos_fn_rename(DOS_REGS *r);   /* 56h */
int dos_fn_filetime(DOS_REGS *r); /* 57h */
int dos_fn_createnew(DOS_REGS *r);/* 5Bh */

/* Extensions of this host */
int dos_fn_scratch(DOS_REGS *r);  /* E5h: the scratch file, removed at will */
int dos_fn_replace(DOS_REGS *r);  /* E6h: rename, replacing */

#endif
