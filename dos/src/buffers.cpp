/* Write-behind and read-ahead, per handle, as a disk cache would give
   them: a regular file's writes are gathered and written to the host
   DOS_BUFSIZE bytes at a time, and a long file read on in whole reads of
   one count is read ahead by as much, so that a program's small
   requests cost few host calls. What a call reports and what the file holds once
   it is closed, committed, renamed or replaced stay as without them:
   the buffer of a handle is brought up to date before any call other
   than a read or a write of that handle (the dispatcher's), when a
   write of the other kind comes, and at process end. A device, a pipe,
   a file a standard handle is open on and a file open through two
   handles are never buffered, so that what one handle writes the other
   reads at once.

   A signal that ends the process at once writes out what is pending
   first; the buffers change only with those signals held, so that it
   finds them whole. */
#include "dos_files.h"
#include <errno.h>
#include <string.h>
#include <unistd.h>

enum { IDLE, WRITING, READING };

struct DosBuf {
    int mode;
    size_t used;   /* writing: the bytes pending; reading: the bytes held */
    size_t at;     /* reading: those given out already */
    char data[DOS_BUFSIZE];
};

/* One buffer for each handle that may have one, in place: no allocation,
   and a page is the process's only once it is used (a handle taken again
   finds its slot's pages there already). */
static DosBuf slots[DOS_HANDLES - DOS_STDHANDLES];

/* Whether h may have a buffer now. */
static int bufferable(const DosHandle *h)
{
    return h->regular && !h->shared && h->fd >= 0;
}

/* Whether a standard handle is open on h's file (what it writes must not
   wait behind what the standard handle writes, nor the reverse). */
static int onStandard(const DosHandle *h)
{
    for (int fd = 0; fd <= 2; fd++) {
        struct stat st;
        if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_dev == h->dev &&
            st.st_ino == h->ino)
            return 1;
    }
    return 0;
}

/* h's buffer, taken at its first buffered transfer; null when its file
   turns out to be one a standard handle is open on. */
static DosBuf *bufferOf(DosHandle *h)
{
    if (h->buf != nullptr)
        return h->buf;
    if (onStandard(h)) {
        h->regular = 0;
        return nullptr;
    }
    for (unsigned i = DOS_STDHANDLES; i < DOS_HANDLES; i++) {
        if (dos_handle(i) == h) {
            DosBuf *b = &slots[i - DOS_STDHANDLES];
            b->mode = IDLE;
            b->used = b->at = 0;
            h->buf = b;
        }
    }
    return h->buf;
}

/* A failed write of buffered data, as the call that wrote it reports it. */
static int writeError(int err)
{
    if (err == ENOSPC || err == EDQUOT || err == EFBIG)
        return DOS_E_WRITE;
    return err == EIO ? dos_critical(DOS_CE_WRITE, 1) : dos_errno(err);
}

/* From the start of the exit path on: whether a write-out failed, whichever
   call caused it (one of the exit list's calls does not report it). */
static int exiting, failedExiting;

/* Writes the pending bytes of b to h's file; the buffer is empty after,
   whatever the outcome. */
static int writeOut(DosHandle *h, DosBuf *b)
{
    int fault = dos_write_out_fault(), e = 0;
    size_t off = 0;
    while (off < b->used) {
        ssize_t n = fault ? (errno = fault, -1) : write(h->fd, b->data + off, b->used - off);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            e = writeError(n == 0 ? ENOSPC : errno);
            break;
        }
        off += (size_t)n;
    }
    b->used = 0;
    b->mode = IDLE;
    if (e && exiting)
        failedExiting = 1;
    return e;
}

/* Gives back what b read ahead of h's position; the host's pointer is
   moved back there unless the handle is closing. */
static int giveBack(DosHandle *h, DosBuf *b, int closing)
{
    off_t ahead = (off_t)(b->used - b->at);
    b->used = b->at = 0;
    b->mode = IDLE;
    if (ahead > 0 && !closing && lseek(h->fd, -ahead, SEEK_CUR) < 0)
        return dos_errno(errno);
    return 0;
}

int dos_buf_settle(DosHandle *h, int closing)
{
    DosBuf *b = h->buf;
    if (b == nullptr || b->mode == IDLE)
        return 0;
    dos_sig_hold();
    int e = b->mode == WRITING ? writeOut(h, b) : giveBack(h, b, closing);
    dos_sig_release();
    return e;
}

int dos_buf_settle_all(void)
{
    int first = 0;
    for (unsigned i = DOS_STDHANDLES; i < DOS_HANDLES; i++) {
        DosHandle *h = dos_handle(i);
        int e = h ? dos_buf_settle(h) : 0;
        if (e && !first)
            first = e;
    }
    return first;
}

int dos_buf_write(DosHandle *h, const char *p, size_t n, int *e)
{
    *e = 0;
    h->streak = 0;
    if (!bufferable(h))
        return 0;
    DosBuf *b = bufferOf(h);
    if (b == nullptr)
        return 0;
    dos_sig_hold();
    if (b->mode == READING)
        *e = giveBack(h, b, 0);
    /* Filled, the buffer goes to the host at once: the write that
       filled it reports a failure. */
    while (n > 0 && *e == 0) {
        size_t k = DOS_BUFSIZE - b->used;
        if (k > n)
            k = n;
        memcpy(b->data + b->used, p, k);
        b->used += k;
        b->mode = WRITING;
        p += k;
        n -= k;
        if (b->used == DOS_BUFSIZE)
            *e = writeOut(h, b);
    }
    dos_sig_release();
    return 1;
}

int dos_buf_read(DosHandle *h, char *p, size_t want, size_t *got, int *e)
{
    *got = 0;
    *e = 0;
    if (!bufferable(h))
        return 0;
    DosBuf *b = h->buf;
    if (b != nullptr && b->mode == WRITING && (*e = dos_buf_settle(h)) != 0)
        return 1;
    if (b == nullptr || b->mode != READING) {
        /* The first reads at a position go to the host; reading ahead
           starts once they show the handle reading on, in a file long
           enough for it to pay. */
        if (h->streak < 2 || want != h->lastRead || h->size < DOS_READAHEAD_FILE ||
            (b = bufferOf(h)) == nullptr)
            return 0;
    }
    dos_sig_hold();
    b->mode = READING;
    while (*got < want) {
        if (b->at == b->used) {
            ssize_t k = read(h->fd, b->data, DOS_BUFSIZE);
            if (k < 0 && errno == EINTR)
                continue;
            if (k < 0) {
                *e = errno == EIO ? dos_critical(DOS_CE_READ, 0) : dos_errno(errno);
                break;
            }
            b->used = (size_t)k;
            b->at = 0;
            if (k == 0)
                break;   /* the end of the file */
        }
        size_t c = want - *got;
        if (c > b->used - b->at)
            c = b->used - b->at;
        memcpy(p + *got, b->data + b->at, c);
        b->at += c;
        *got += c;
    }
    dos_sig_release();
    return 1;
}

void dos_buf_readdone(DosHandle *h, size_t want, size_t got)
{
    int whole = got == want && want >= DOS_READAHEAD_MIN;
    if (!whole)
        h->streak = 0;
    else if (want != h->lastRead)
        h->streak = 1;
    else if (h->streak < 2)
        h->streak++;
    h->lastRead = (uint16_t)want;
}

void dos_buf_taken(DosHandle *h)
{
    if (!h->regular)
        return;
    for (unsigned i = DOS_STDHANDLES; i < DOS_HANDLES; i++) {
        DosHandle *o = dos_handle(i);
        if (o == nullptr || o == h || o->device || o->dev != h->dev || o->ino != h->ino)
            continue;
        dos_buf_settle(o);
        o->shared = h->shared = 1;
    }
}

void dos_buf_gone(DosHandle *h)
{
    h->buf = nullptr;
    if (!h->shared)
        return;
    DosHandle *last = nullptr;
    unsigned others = 0;
    for (unsigned i = DOS_STDHANDLES; i < DOS_HANDLES; i++) {
        DosHandle *o = dos_handle(i);
        if (o != nullptr && o != h && !o->device && o->dev == h->dev && o->ino == h->ino) {
            last = o;
            others++;
        }
    }
    if (others == 1)
        last->shared = 0;
}

void dos_buf_exiting(void)
{
    exiting = 1;
}

int dos_buf_exit(void)
{
    dos_sig_hold();
    for (unsigned i = DOS_STDHANDLES; i < DOS_HANDLES; i++) {
        DosHandle *h = dos_handle(i);
        if (h != nullptr && h->buf != nullptr && h->buf->mode == WRITING)
            writeOut(h, h->buf);
    }
    dos_sig_release();
    return failedExiting ? -1 : 0;
}

void dos_buf_dying(void)
{
    for (unsigned i = DOS_STDHANDLES; i < DOS_HANDLES; i++) {
        DosHandle *h = dos_handle(i);
        DosBuf *b = h ? h->buf : nullptr;
        if (b == nullptr || b->mode != WRITING)
            continue;
        for (size_t off = 0; off < b->used;) {
            ssize_t n = write(h->fd, b->data + off, b->used - off);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            off += (size_t)n;
        }
        b->used = 0;
        b->mode = IDLE;
    }
}
