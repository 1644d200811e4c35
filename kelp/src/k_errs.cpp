/* Error texts. */
#include "k_err.h"
#include "k_buf.h"
#include "k_fmt.h"

// Turns an error code into a readable text in the caller's buffer. Codes -1 to -23 and -32 to -69
// index two tables by their negated value; others, such as 0 or -24, are printed as a number.
// K_OSERR is read only when the text is made, so cleanup after a host failure must preserve it, as
// openExisting does around its k_hostclose.
ULONG K_OSERR = 0;

/* Entry i is the text of code -1 - i. */
static const TEXT *const general[] = {
    "General failure", "Invalid arguments", "Operating system error",
    "Service not supported", "Underflow", "Overflow",
    "Argument out of range", "Divide by zero", "In use",
    "No system memory left", "Segment table full", "Semaphore table full",
    "Maximum number of processes reached", "Resource already open",
    "Resource not open", "Invalid program file", "No message receiver",
    "Device table full", "Filing system not found", "Failed to start",
    "Font Not Loaded", "Too Wide", "Too Many Items",
};

/* Entry i is the text of code -32 - i. */
static const TEXT *const files[] = {
    "File already exists", "File does not exist", "Write to file failed",
    "Read from file failed", "Read past end of file", "Disk full",
    "Invalid file name", "Access to file denied", "Resource locked",
    "Device does not exist", "Directory does not exist", "Record too large",
    "Read only file", "Invalid I/O operation requested",
    "I/O operation pending", "Corrupt disk", "I/O cancelled",
    "Task has exceeded memory quota", "Disconnected", "Connected",
    "Too many retries", "Line failure", "Inactivity timeout",
    "Incorrect parity", "Character received in error (frame)",
    "Character received in error (overrun)", "Cannot connect to remote modem",
    "Remote modem is busy", "No answer from remote modem",
    "Phone number is black listed", "Not ready", "Unrecognised disk in drive",
    "Root directory full", "Disk is write protected", "Media is corrupt",
    "User aborted operation", "Erase pack failure", "Invalid file",
};

// The bounds in k_errs are literals, so a text added here needs both changed.
static_assert(sizeof general / sizeof *general == 23, "codes -1 to -23");
// The last index is 37, reached by -32 - (-69).
static_assert(sizeof files / sizeof *files == 38, "codes -32 to -69");

// No size is passed: buf needs 38 bytes for the longest text, its ending zero included.
void k_errs(TEXT *buf, SINT code)
{
    // Tested before the ranges so that the host's number is shown even if a table covers this
    // code.
    if (code == K_ERR_OS)
        k_atos(buf, "operating system error [%lx]", K_OSERR);
    else if (code <= -1 && code >= -23)
        k_scpy(buf, general[-1 - code]);
    else if (code <= -32 && code >= -69)
        k_scpy(buf, files[-32 - code]);
    else
        k_atos(buf, "unknown error [%d]", (int)code);
}
