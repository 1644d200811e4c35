/* Preloaded into a program under test: makes one read or one seek of a
   chosen file fail with EIO, and counts them.

   WVEFAULT_FILE   the file's name as the program opens it (its last part)
   WVEFAULT_OP     "read" (read and pread) or "seek" (lseek)
   WVEFAULT_AT     which one fails, from 1; 0 or unset: none
   WVEFAULT_LOG    a file that gets "READS SEEKS" at the exit */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/types.h>
#include <unistd.h>

/* Indexed by descriptor number; descriptors from 64 up are neither counted nor made to fail. */
static int watched[64];   /* 1: a descriptor of the file */
static long reads, seeks;

/* Only the part after the last slash is compared, so a/eio.wav and b/eio.wav both match eio.wav.
   With the variable unset nothing is watched. */
static int matches(const char *path)
{
    const char *want = getenv("WVEFAULT_FILE");
    if (!want || !path)
        return 0;
    const char *base = strrchr(path, '/');
    return strcmp(base ? base + 1 : path, want) == 0;
}

/* Stores 0 as well as 1, so a descriptor number used again for another file doesn't keep the old
   mark. */
static void opened(int fd, const char *path)
{
    if (fd >= 0 && fd < 64)
        watched[fd] = matches(path);
}

/* The count runs over all descriptors of the file and isn't restarted by a reopen. With "read" and
   2, the first read makes reads 1 and passes, the second makes it 2 and fails, the third passes
   again. */
static int fails(int fd, int seek)
{
    if (fd < 0 || fd >= 64 || !watched[fd])
        return 0;
    const char *op = getenv("WVEFAULT_OP"), *at = getenv("WVEFAULT_AT");
    /* Counted before the operation is compared, so the log has full totals even when nothing is to
       fail. */
    long n = seek ? ++seeks : ++reads;
    if (op && at && strcmp(op, seek ? "seek" : "read") == 0 && atol(at) == n) {
        errno = EIO;
        return 1;
    }
    return 0;
}

/* RTLD_NEXT finds the definition after this library's own; a plain call by name would come back to
   the wrapper without end. */
#define NEXT(name, type) static type next_##name; if (!next_##name) next_##name = (type)dlsym(RTLD_NEXT, #name)

typedef int (*open_t)(const char *, int, ...);
typedef int (*openat_t)(int, const char *, int, ...);
typedef ssize_t (*read_t)(int, void *, size_t);
typedef ssize_t (*pread_t)(int, void *, size_t, off_t);
typedef off_t (*lseek_t)(int, off_t, int);
typedef int (*close_t)(int);

/* Uses the wrapper's own path and flags by name, and returns from it. */
#define OPEN_BODY(name, ...)                    \
    mode_t mode = 0;                            \
    if (flags & (O_CREAT | O_TMPFILE)) {        \
        va_list ap;                             \
        va_start(ap, flags);                    \
        mode = (mode_t)va_arg(ap, int);         \
        va_end(ap);                             \
    }                                           \
    int fd = next_##name(__VA_ARGS__, mode);    \
    opened(fd, path);                           \
    return fd;

int open(const char *path, int flags, ...) { NEXT(open, open_t); OPEN_BODY(open, path, flags) }
int open64(const char *path, int flags, ...) { NEXT(open64, open_t); OPEN_BODY(open64, path, flags) }
int openat(int dir, const char *path, int flags, ...) { NEXT(openat, openat_t); OPEN_BODY(openat, dir, path, flags) }
int openat64(int dir, const char *path, int flags, ...) { NEXT(openat64, openat_t); OPEN_BODY(openat64, dir, path, flags) }

int close(int fd)
{
    NEXT(close, close_t);
    /* Unmarked before the real close: once released, the number may go to another thread's open,
       whose mark would then be wiped. */
    if (fd >= 0 && fd < 64)
        watched[fd] = 0;
    return next_close(fd);
}

ssize_t read(int fd, void *b, size_t n)
{
    NEXT(read, read_t);
    /* A failed read never reaches the real one, so the file offset and the buffer stay as they
       were. */
    return fails(fd, 0) ? -1 : next_read(fd, b, n);
}

ssize_t pread(int fd, void *b, size_t n, off_t at)
{
    NEXT(pread, pread_t);
    return fails(fd, 0) ? -1 : next_pread(fd, b, n, at);
}

ssize_t pread64(int fd, void *b, size_t n, off_t at)
{
    NEXT(pread64, pread_t);
    /* Shares one count with read and pread. */
    return fails(fd, 0) ? -1 : next_pread64(fd, b, n, at);
}

off_t lseek(int fd, off_t at, int whence)
{
    NEXT(lseek, lseek_t);
    return fails(fd, 1) ? -1 : next_lseek(fd, at, whence);
}

off_t lseek64(int fd, off_t at, int whence)
{
    NEXT(lseek64, lseek_t);
    return fails(fd, 1) ? -1 : next_lseek64(fd, at, whence);
}

/* Runs at a normal exit; a process ended by a signal or _exit writes no log. */
__attribute__((destructor)) static void tell(void)
{
    const char *log = getenv("WVEFAULT_LOG");
    if (!log)
        return;
    FILE *f = fopen(log, "w");
    if (f) {
        fprintf(f, "%ld %ld\n", reads, seeks);
        fclose(f);
    }
}
