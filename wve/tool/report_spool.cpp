/* The report's spool: the rows' encoded pictures and sound, written as
   measured, read back into the pages. */
#include "report_spool.h"

#include <cerrno>
#include <algorithm>
#include <cstring>
#include <sys/uio.h>
#include <unistd.h>
#include <vector>

#include "io.h"

namespace wvetool {

// fd stays -1 until open succeeds, so a spool that was never opened closes nothing.
Spool::~Spool()
{
    if (fd >= 0)
        close(fd);
}

bool Spool::open(const Output &out, std::string &err)
{
    fd = out.unnamedBeside(err);
    return fd >= 0;
}

bool Spool::put(const std::string &a, const std::string &b, SpoolPiece &piece, std::string &err)
{
    piece.size = a.size() + b.size();
    // The atomic add reserves the piece's whole range before a byte is written, so pieces put by
    // several threads at once never overlap. A failed write leaves its range reserved.
    piece.at = end.fetch_add(piece.size);
    struct iovec v[2] = {{const_cast<char *>(a.data()), a.size()}, {const_cast<char *>(b.data()), b.size()}};
    uint64_t done = 0;
    while (done < piece.size) {
        /* what is left of the two */
        struct iovec left[2];
        int n = 0;
        if (done < a.size())
            left[n++] = {static_cast<char *>(v[0].iov_base) + done, a.size() - done};
        // After a short write the rest is worked out from done. With a of 10 bytes, b of 20 and
        // done 14, a is left out and b goes on from its byte 4, 16 bytes long.
        const size_t inB = done > a.size() ? (size_t)done - a.size() : 0;
        if (b.size() > inB)
            left[n++] = {static_cast<char *>(v[1].iov_base) + inB, b.size() - inB};
        const ssize_t w = pwritev(fd, left, n, (off_t)(piece.at + done));
        if (w < 0 && errno == EINTR)
            continue;
        if (w <= 0) {
            // A write of nothing sets no errno, so one is given for the message.
            if (w == 0)
                errno = ENOSPC;
            err = std::string("cannot keep the page's sound: ") + std::strerror(errno);
            return false;
        }
        done += (uint64_t)w;
    }
    return true;
}

bool PageBuffer::flush()
{
    // An empty failed means success to every caller, so a write that fails without a text is given
    // one. After an earlier error nothing more is written.
    if (failed.empty() && used && !out.write(buf.data(), used, failed) && failed.empty())
        failed = "cannot write the output";
    used = 0;
    return failed.empty();
}

void PageBuffer::add(const char *p, size_t n)
{
    while (n && failed.empty()) {
        // A full buffer is written out only when more bytes come; one left exactly full waits for
        // the next add or for finish.
        if (used == buf.size() && !flush())
            return;
        const size_t k = std::min(n, buf.size() - used);
        std::memcpy(buf.data() + used, p, k);
        used += k, p += k, n -= k;
    }
}

void PageBuffer::add(const Spool &spool, const SpoolPiece &piece)
{
    for (uint64_t done = 0; done < piece.size && failed.empty();) {
        if (used == buf.size() && !flush())
            return;
        const size_t k = (size_t)std::min<uint64_t>(piece.size - done, buf.size() - used);
        // The piece is read straight into the buffer's free room, so one larger than the buffer
        // takes several rounds.
        const ssize_t n = preadSome(spool.fd, buf.data() + used, k, piece.at + done);
        if (n <= 0) {
            if (n == 0)
                errno = EIO;
            failed = std::string("cannot read back the page's sound: ") + std::strerror(errno);
            return;
        }
        used += (size_t)n;
        done += (uint64_t)n;
    }
}

bool PageBuffer::finish(std::string &err)
{
    // The flush comes first, and when it fails the output is not finished.
    if (!flush() || !out.finish(failed)) {
        err = failed;
        return false;
    }
    return true;
}

}  // namespace wvetool
