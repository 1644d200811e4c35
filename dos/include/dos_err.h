/* The host's error numbers: what INT 21h leaves in AX with carry set
   (and dos_rw returns), and the critical-error codes that vector 24h is
   handed in the low byte of DI. */
#ifndef DOS_ERR_H
#define DOS_ERR_H

enum {
    DOS_E_FUNCTION = 1,   /* invalid function */
    DOS_E_NOFILE = 2,     /* file not found */
    DOS_E_NOPATH = 3,     /* path not found */
    DOS_E_TOOMANY = 4,    /* too many open files */
    DOS_E_ACCESS = 5,     /* access denied */
    DOS_E_HANDLE = 6,     /* invalid handle */
    DOS_E_MEMORY = 8,     /* insufficient memory */
    DOS_E_ACCCODE = 12,   /* invalid access code */
    DOS_E_DRIVE = 15,     /* invalid drive */
    DOS_E_CURDIR = 16,    /* attempt to remove the current directory */
    DOS_E_DEVICE = 17,    /* not the same device */
    DOS_E_NOMORE = 18,    /* no more files */
    DOS_E_WRPROT = 19,    /* write-protected disk */
    DOS_E_NOTREADY = 21,  /* drive not ready */
    DOS_E_SEEK = 25,      /* seek error */
    DOS_E_MEDIA = 26,     /* unknown media type */
    DOS_E_WRITE = 29,     /* write fault */
    DOS_E_READ = 30,      /* read fault */
    DOS_E_GENERAL = 31,   /* general failure */
    DOS_E_EXISTS = 80,    /* file exists */
    DOS_E_FAIL24 = 83,    /* failed by the critical-error handler */
};

/* Critical-error codes. */
enum {
    DOS_CE_WRPROT = 0,    /* write-protect violation */
    DOS_CE_UNIT = 1,      /* unknown unit */
    DOS_CE_NOTREADY = 2,  /* drive not ready */
    DOS_CE_COMMAND = 3,   /* unknown command */
    DOS_CE_MEDIA = 7,     /* unknown media type */
    DOS_CE_WRITE = 10,    /* write fault */
    DOS_CE_READ = 11,     /* read fault */
};

/* A critical-error handler's answers (AL). */
enum {
    DOS_INT24_IGNORE = 0,
    DOS_INT24_RETRY = 1,
    DOS_INT24_FAIL = 3,
};

#endif
