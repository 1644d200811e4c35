/* Error codes and texts, panics, exit and exit handlers. */
#ifndef K_ERR_H
#define K_ERR_H

#include "k_types.h"
#include "k_que.h"

/* Error codes: 0 is success, every failure negative. k_errs gives the
   text of each. */
constexpr SINT K_ERR_GENERAL   =   -1;  /* General failure */
constexpr SINT K_ERR_ARGS      =   -2;  /* Invalid arguments */
constexpr SINT K_ERR_OS        =   -3;  /* Operating system error (host number in K_OSERR) */
constexpr SINT K_ERR_NOTSUP    =   -4;  /* Service not supported */
constexpr SINT K_ERR_UNDERFLOW =   -5;  /* Underflow */
constexpr SINT K_ERR_OVERFLOW  =   -6;  /* Overflow */
constexpr SINT K_ERR_RANGE     =   -7;  /* Argument out of range */
constexpr SINT K_ERR_DIVZERO   =   -8;  /* Divide by zero */
constexpr SINT K_ERR_INUSE     =   -9;  /* In use */
constexpr SINT K_ERR_NOMEM     =  -10;  /* No system memory left */
constexpr SINT K_ERR_SEGFULL   =  -11;  /* Segment table full */
constexpr SINT K_ERR_SEMFULL   =  -12;  /* Semaphore table full */
constexpr SINT K_ERR_PROCMAX   =  -13;  /* Maximum number of processes reached */
constexpr SINT K_ERR_OPEN      =  -14;  /* Resource already open */
constexpr SINT K_ERR_NOTOPEN   =  -15;  /* Resource not open */
constexpr SINT K_ERR_PROGFILE  =  -16;  /* Invalid program file */
constexpr SINT K_ERR_NORECV    =  -17;  /* No message receiver */
constexpr SINT K_ERR_DEVFULL   =  -18;  /* Device table full */
constexpr SINT K_ERR_NOFSYS    =  -19;  /* Filing system not found */
constexpr SINT K_ERR_START     =  -20;  /* Failed to start */
constexpr SINT K_ERR_FONT      =  -21;  /* Font Not Loaded */
constexpr SINT K_ERR_WIDE      =  -22;  /* Too Wide */
constexpr SINT K_ERR_ITEMS     =  -23;  /* Too Many Items */
constexpr SINT K_ERR_EXISTS    =  -32;  /* File already exists */
constexpr SINT K_ERR_NOFILE    =  -33;  /* File does not exist */
constexpr SINT K_ERR_WRITE     =  -34;  /* Write to file failed */
constexpr SINT K_ERR_READ      =  -35;  /* Read from file failed */
constexpr SINT K_ERR_EOF       =  -36;  /* Read past end of file */
constexpr SINT K_ERR_DISKFULL  =  -37;  /* Disk full */
constexpr SINT K_ERR_NAME      =  -38;  /* Invalid file name */
constexpr SINT K_ERR_DENIED    =  -39;  /* Access to file denied */
constexpr SINT K_ERR_LOCKED    =  -40;  /* Resource locked */
constexpr SINT K_ERR_NODEV     =  -41;  /* Device does not exist */
constexpr SINT K_ERR_NODIR     =  -42;  /* Directory does not exist */
constexpr SINT K_ERR_RECSIZE   =  -43;  /* Record too large */
constexpr SINT K_ERR_RDONLY    =  -44;  /* Read only file */
constexpr SINT K_ERR_BADIO     =  -45;  /* Invalid I/O operation requested */
constexpr SINT K_ERR_PENDING   =  -46;  /* I/O operation pending */
constexpr SINT K_ERR_CORRUPT   =  -47;  /* Corrupt disk */
constexpr SINT K_ERR_CANCEL    =  -48;  /* I/O cancelled */
constexpr SINT K_ERR_QUOTA     =  -49;  /* Task has exceeded memory quota */
constexpr SINT K_ERR_DISCONN   =  -50;  /* Disconnected */
constexpr SINT K_ERR_CONN      =  -51;  /* Connected */
constexpr SINT K_ERR_RETRIES   =  -52;  /* Too many retries */
constexpr SINT K_ERR_LINE      =  -53;  /* Line failure */
constexpr SINT K_ERR_TIMEOUT   =  -54;  /* Inactivity timeout */
constexpr SINT K_ERR_PARITY    =  -55;  /* Incorrect parity */
constexpr SINT K_ERR_FRAME     =  -56;  /* Character received in error (frame) */
constexpr SINT K_ERR_OVERRUN   =  -57;  /* Character received in error (overrun) */
constexpr SINT K_ERR_NOCONNECT =  -58;  /* Cannot connect to remote modem */
constexpr SINT K_ERR_BUSY      =  -59;  /* Remote modem is busy */
constexpr SINT K_ERR_NOANSWER  =  -60;  /* No answer from remote modem */
constexpr SINT K_ERR_BARRED    =  -61;  /* Phone number is black listed */
constexpr SINT K_ERR_NOTREADY  =  -62;  /* Not ready */
constexpr SINT K_ERR_DISK      =  -63;  /* Unrecognised disk in drive */
constexpr SINT K_ERR_ROOTFULL  =  -64;  /* Root directory full */
constexpr SINT K_ERR_WPROT     =  -65;  /* Disk is write protected */
constexpr SINT K_ERR_MEDIA     =  -66;  /* Media is corrupt */
constexpr SINT K_ERR_ABORTED   =  -67;  /* User aborted operation */
constexpr SINT K_ERR_ERASE     =  -68;  /* Erase pack failure */
constexpr SINT K_ERR_FILE      =  -69;  /* Invalid file */

/* Panic codes (k_panic): the facility in the top six bits, the function
   in the low ten. */
constexpr UINT K_PANIC_SEEK     = 0x8001;  /* the host refused a LOC:: file's seek */
constexpr UINT K_PANIC_CONREAD  = 0x8005;  /* the console read failed */
constexpr UINT K_PANIC_NOSEM    = 0x8006;  /* a semaphore that is not in the table */
constexpr UINT K_PANIC_SEMCOUNT = 0x8007;  /* a semaphore made with a negative count */
constexpr UINT K_PANIC_HANDLE   = 0x8020;  /* the host calls a handle invalid */
constexpr UINT K_PANIC_ATEXIT   = 0x8040;  /* the host refused the exit callback */
constexpr UINT K_PANIC_CMDLINE  = 0x8071;  /* no memory for the command line's copy */
constexpr UINT K_PANIC_HEAP     = 0x8410;  /* the heap is damaged */
constexpr UINT K_PANIC_SHRINK   = 0x8411;  /* a removal larger than the cell */
constexpr UINT K_PANIC_CLOSED   = 0x8428;  /* a request to a closed object */
constexpr UINT K_PANIC_NOREQ    = 0x8429;  /* a request of type 0 */

/* The host's own error number from the last host call (0 after one
   that succeeded); error -3 shows it. */
extern ULONG K_OSERR;

/* Write the text of code into buf as a zero-terminated string (at most
   37 characters for the listed codes; a 64-byte buffer always holds
   it). */
void k_errs(TEXT *buf, SINT code);

/* A record of the exit list. The caller owns it and leaves it in place
   until the process ends. */
typedef struct K_EXIT {
    K_QUE link;
    void (*handler)(void);
} K_EXIT;

/* Store handler in rec and append rec to the exit list; the handlers run
   in registration order when the process ends (k_exit, k_abort, return
   from kmain). K_PANIC_ATEXIT when the host refuses the exit callback. */
void k_onexit(K_EXIT *rec, void (*handler)(void));

/* End the process with the exit code, after the exit handlers. */
[[noreturn]] void k_exit(SINT code);

/* k_exit(3). */
[[noreturn]] void k_abort(void);

/* Report an internal inconsistency (facility code >> 10, function
   code & 0x3FF) on standard output, then k_abort. */
[[noreturn]] void k_panic(UINT code);

#endif
