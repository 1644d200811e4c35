/* Private interface of the host layer's drive, directory and file
   services: the handle table, the name resolver, attributes, dates and
   the error mapping they share. */
#ifndef DOS_FILES_H
#define DOS_FILES_H

#include "dos_impl.h"
#include <sys/stat.h>
#include <sys/types.h>
#include <time.h>

#define DOS_HANDLES 20   /* entries in the process's handle table */
#define DOS_STDHANDLES 5 /* 0 to 4: the standard devices */
#define DOS_NAMEMAX 128  /* a DOS name with its closing zero */
#define DOS_HOSTMAX 264  /* a host path built from one DOS name */
#define DOS_CWDMAX 64    /* 47h's buffer: a directory without drive and backslash */
#define DOS_DIRMAX 64    /* a directory part of a name, both backslashes included */
#define DOS_DRIVE_C 2    /* drive numbers from 0 for A: */
#define DOS_DRIVE_D 3

/* ASCII upper case, the folding of DOS names: a to z only. */
static inline int dos_upper(int c) { return (c >= 'a' && c <= 'z') ? c - ('a' - 'A') : c; }

/* A byte of a host path as a DOS path shows it: '/' as '\\', letters
   in upper case. */
static inline char dos_pathchar(int c) { return c == '/' ? '\\' : (char)dos_upper(c); }

/* Whether two time stamps are the same to the nanosecond: the test of
   whether a directory kept as listed has changed. */
static inline int dos_sametime(const struct timespec &a, const struct timespec &b)
{
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

/* One entry of the handle table. A standard device has fd 0 to 2, or -1
   for the auxiliary and printer devices, which swallow what is written
   and give end of input. */
struct DosHandle {
    int used;
    int fd;
    int access;   /* DOS_ACCESS_* */
    int device;   /* a standard device: never closed on the host */
    int written;  /* changed through this handle: archive it at close */
    dev_t dev;    /* the host file, for the open-file check of create */
    ino_t ino;
    int dirfd = -1;  /* the directory that held the file when it was
                        opened, held open (O_PATH) while the handle is */
    char leaf[DOS_NAMEMAX] = {};  /* the file's name in that directory */
    int regular = 0;  /* a regular file that no standard handle is open on */
    int shared = 0;   /* its file is open through another handle too */
    struct DosBuf *buf = nullptr;  /* its buffer, once it has one */
    uint16_t lastRead = 0;  /* the count of its last read from the host */
    int streak = 0;   /* reads of that count in a row, each whole */
    off_t size = 0;   /* the file's length when the handle was taken */
};

/* The entry of handle h, or null when h is not open. */
DosHandle *dos_handle(unsigned h);

/* Whether a handle is free for a new open. */
int dos_handle_free(void);

/* Take the lowest free handle for fd: the handle, or -1 when the table
   is full or fd cannot be examined (the caller then closes fd and dirfd).
   dirfd (or -1) and leaf are the directory and the name the file was
   opened through; the handle owns dirfd from here on. st, when given,
   is fd's fstat. */
int dos_handle_take(int fd, int access, int dirfd = -1, const char *leaf = "",
                    const struct stat *st = nullptr);

/* Give up the entry of h: its held directory is closed, the file's
   descriptor is left to the caller. */
void dos_handle_release(DosHandle *h);


/* Whether the host file dev/ino is open through any handle. */
int dos_handle_busy(dev_t dev, ino_t ino);

/* Write-behind and read-ahead (buffers.cpp). A regular file's handle,
   while no other handle is open on its file, gathers its writes in a
   buffer of DOS_BUFSIZE bytes, written to the host when it fills and
   before any call other than a read or write of that handle; once it
   reads on in whole reads of one count, at least DOS_READAHEAD_MIN
   bytes, in a file of at least DOS_READAHEAD_FILE bytes when it was
   opened, it reads ahead by DOS_BUFSIZE bytes (in a smaller file the
   buffer's fresh pages cost more than the reads it saves). The buffers
   are changed with the ending signals held. The results are 0 or a host error (or
   dos_critical): a failed write of buffered data is 29, an I/O error
   a critical write fault. */
#define DOS_BUFSIZE 65536
#define DOS_READAHEAD_MIN 4096
#define DOS_READAHEAD_FILE (4 * DOS_BUFSIZE)

/* Write n bytes through h's buffer: 1 when it took them (*e the
   result of a write-out they caused), 0 when h writes directly. */
int dos_buf_write(DosHandle *h, const char *p, size_t n, int *e);

/* Read up to want bytes through h's buffer: 1 when served that way (*got
   the count, *e the result), 0 when the read goes to the host directly
   (nothing is pending then). */
int dos_buf_read(DosHandle *h, char *p, size_t want, size_t *got, int *e);

/* What a direct read of want bytes that gave got tells of h's reading on. */
void dos_buf_readdone(DosHandle *h, size_t want, size_t got);

/* Bring h's file up to date: its pending writes written, what was read
   ahead given back (the host's file pointer moved back to the handle's
   position unless the handle is about to go, closing). */
int dos_buf_settle(DosHandle *h, int closing = 0);

/* The same for every handle (the dispatcher's, before any call other
   than a read or a write): the first failure. */
int dos_buf_settle_all(void);

/* A handle was taken for fd / is given up: whether files are open
   through more than one handle (a taken handle's buffer holds nothing). */
void dos_buf_taken(DosHandle *h);
void dos_buf_gone(DosHandle *h);

/* The exit path begins (before the exit list), and it ends: every
   pending write written; 0, or -1 when a write-out failed since it
   began, at its end or in one of the exit list's calls. */
void dos_buf_exiting(void);
int dos_buf_exit(void);

/* In a signal handler that ends the process: every pending write
   written, failures ignored. Only ever called with no buffer changing. */
void dos_buf_dying(void);

/* The host error number for errno after a failed host call. */
int dos_errno(int err);

/* The same for a call that stores data (a write's flush, a close, a
   create, a rename): a full disk, an exceeded quota or an I/O error is a
   failed write (29, the I/O error through the critical-error path), since
   the host's errors have no full disk of their own. */
int dos_wrerrno(int err);

/* The same for a directory that cannot be examined or listed: path not
   found where it is missing. */
int dos_direrrno(int err);

/* The drives (curdir.cpp). D: exists when the working directory as it
   was at the first call cannot be shown as C:'s current directory; its
   root is that directory, and the process's working directory then stays
   there. Drive numbers count from 0 for A:. */
void dos_drives_start(void);           /* decide now, at program start */
void dos_drives_forget(void);          /* decide again at the next call */
int dos_drive_d(void);                 /* whether D: exists */
unsigned dos_drive_current(void);
int dos_drive_code(unsigned code);     /* drive of a DL code (0 current, 1 A:), or -1 */
int dos_drive_select(unsigned drive);  /* 0, or -1 for a drive that does not exist */
unsigned dos_drive_last(void);         /* the count of drive letters answered for */
const char *dos_drive_dir(unsigned drive);  /* while D: exists: the current
   directory of C: or D: in host form, "" for the root; else null (C:'s is
   the process's working directory) */
int dos_drive_setdir(unsigned drive, const char *host);  /* 0, or -1 too long */
int dos_drive_root(void);              /* D:'s root held open, or -1 */
int dos_drive_isroot(const struct stat *st);  /* the root of C: or of D: */
int dos_drive_iscurrent(const struct stat *st);  /* a current directory */

/* The process's working directory, an absolute host path in a buffer
   that the next call overwrites; null when it cannot be read. */
const char *dos_workdir(void);

/* A DOS name resolved to a host path (names.cpp). */
struct DosName {
    char host[DOS_HOSTMAX]; /* the host path ("." or "/" for a bare directory) */
    size_t leaf;            /* offset in host of the last component */
    int entry;              /* the last component names an existing entry */
    int found;              /* ... and it can be reached (not a dangling link) */
    int wild;               /* the last component holds wildcards */
    unsigned drive;         /* the drive it names */
    int plain;              /* the entry was looked at and is no symbolic link */
    struct stat st;         /* that entry (links followed), when found */
};

/* The directory holding the last component of the resolved name n,
   opened O_PATH: the descriptor, or -1 with errno set. */
int dos_dir_open(const DosName *n);

#define DOS_NAME_WILD 1  /* wildcards allowed in the last component */
#define DOS_NAME_DIR  2  /* the name may end in a separator or be "C:" */
#define DOS_NAME_NEW  4  /* refused names give DOS_E_NOPATH, as for a create */
#define DOS_NAME_EXCL 8  /* for an exclusive create of the last component */

/* Resolve the DOS name at p (bounded to DOS_NAMEMAX bytes): drive C:,
   D: where it exists, or none, components matched ignoring case. Every
   directory on the way must exist; the last component need not. Returns
   0 or a host error: DOS_E_DRIVE another drive; DOS_E_NOPATH a missing
   directory on the way, ".." above D:'s root or a name too long;
   DOS_E_NOFILE (DOS_E_NOPATH with DOS_NAME_NEW) an invalid last
   component; DOS_E_TOOMANY or another error when a directory on the way
   cannot be read. */
int dos_name(const void *p, DosName *n, int flags);

/* Resolve the DOS name at p, which must name an entry that can be
   reached: 0, or the host error (DOS_E_NOFILE when there is none). */
int dos_name_found(const void *p, DosName *n);

/* Find the entry of directory dir (a host path, "" for the working
   directory) that the component comp names ignoring case (match.cpp):
   exact case wins, else the first in byte order. Copies the entry's name into out
   (same length as comp) and returns 1, or returns 0 when none matches,
   or minus the host error when the directory cannot be listed. asGiven
   0, for a comp in capitals, skips the look for it as given where a
   listing will answer anyway. */
int dos_match(const char *dir, const char *comp, char *out, size_t outsz, int asGiven = 1);

/* The same with dir relative to the directory open as dirfd (AT_FDCWD
   for the working directory). */
int dos_matchat(int dirfd, const char *dir, const char *comp, char *out, size_t outsz);

/* The lookup of dos_matchat, telling more: *entry is the entry when comp
   was found as given (st_mode 0 otherwise), *gone set when directory dir
   itself is not there; asGiven as for dos_match. forCreate: the caller
   makes the name only if it does not exist (an exclusive create), so a
   listing of the previous call may answer that it is missing. */
int dos_lookup(int dirfd, const char *dir, const char *comp, char *out, size_t outsz,
               struct stat *entry, int *gone, int asGiven, int forCreate = 0);

/* The count of directory listings dos_match has read (dos_test_listings). */
extern unsigned long dos_listings;

/* A host call begins (the dispatcher's, and the thin read and write
   path's); quiet: one that tells the process nothing of the files (the
   version, the process's mark, the DTA, the vectors, the current drive,
   the country). */
void dos_call_begins(int quiet);

/* The moment something was found, and whether it may still stand for
   what is there (match.cpp): in the same call, and in the next one when
   only quiet calls came between, within a millisecond, with no
   interruption noted and no change of this process's since. A listing
   read in one call so answers the next (for the case of an entry it holds,
   and for an exclusive create), and so do the working directory and the
   name of the file a create has just made. */
struct DosWindow {
    unsigned long call, changes;
    long long at;
    int noted;
};
void dos_window_take(DosWindow *w);
int dos_window_holds(const DosWindow *w);

/* This process changed an entry of a directory, or its working
   directory: nothing found before stands for what is there now. */
void dos_listings_changed(void);

/* The handle through which the previous call made the file named at p
   (a create of exactly that name), while what it found stands; else -1
   (create.cpp). */
int dos_made_through(const void *p);

/* The symbolic links under a name, from the name to the entry they lead
   to: each link by device, inode and the text it holds, and the
   directory of the name by device and inode. A check of the name
   (replace.cpp) records them; a replacement through links follows them
   only when it finds the same chain. */
#define DOS_CHAIN_LINKS 40    /* links followed, as the kernel's own limit */
#define DOS_CHAIN_TEXT 8192   /* the text of all the links of a chain */
struct DosChain {
    int valid;
    dev_t dirdev;
    ino_t dirino;
    char leaf[DOS_NAMEMAX];   /* the name, as found */
    unsigned count;
    struct {
        dev_t dev;
        ino_t ino;
        unsigned off, len;    /* its text in text */
    } link[DOS_CHAIN_LINKS];
    size_t used;
    char text[DOS_CHAIN_TEXT];
};

/* The chain the last check of a name recorded (replace.cpp): the scratch
   file's record takes it over when it is named, and it is then empty. */
void dos_chain_take(DosChain *into);

/* The chain kept with the scratch file's record when h is the scratch
   file's handle, else null (scratch.cpp). */
const DosChain *dos_scratch_chain(const DosHandle *h);

/* The scratch file's record takes over dirfd, a handle's directory it
   shares, when the handle goes: 1, or 0 when it shares none (the caller
   closes dirfd then; scratch.cpp). */
int dos_scratch_adopt(int dirfd);

/* The directories a run resolved (names.cpp): dos_names_found keeps
   that component comp of the directory at host path parent leads to the
   directory hit; dos_names_made drops what an entry this process made
   under the name leaf may change; dos_names_forget drops all, for a
   change of the working directory or of directories. Both count as
   dos_listings_changed. */
void dos_names_found(const char *parent, const char *comp, const char *hit);
void dos_names_made(const char *leaf);
void dos_names_forget(void);

/* Whether a and b are one name but for the case of their letters. */
int dos_samename(const char *a, const char *b);

/* Whether the entry st is read-only for DOS: no write permission for
   its owner (attrib.cpp). */
int dos_readonly(const struct stat *st);

/* The host attribute byte of the entry at path. */
uint8_t dos_attr_get(const char *path, const struct stat *st);

/* Keep the hidden, system and archive bits of attr for the entry at
   path: 0, or 5 when they differ from what the file system reports
   without a place to keep them. */
int dos_attr_keep(const char *path, const struct stat *st, uint8_t attr);

/* Set the archive bit of the file open as fd where one is recorded
   without it: the file changed since it was last archived. */
void dos_attr_changed(int fd);

/* A host time as DOS date and time words in local time, clamped to
   1980-01-01 00:00:00 .. 2107-12-31 23:59:58. */
void dos_time_pack(time_t t, uint16_t *date, uint16_t *tm);

/* DOS date and time words as a host time (local time). */
time_t dos_time_unpack(uint16_t date, uint16_t tm);

/* Fill AX/BX/CX/DX of function 36h from a disk of total and avail
   bytes: 512-byte sectors, sectors per cluster a power of two up to 64,
   cluster counts capped at 65535. */
void dos_disk_scale(unsigned long long total, unsigned long long avail, DOS_REGS *r);

/* The current disk transfer area (function 1Ah). */
void *dos_dta(void);

#endif
