/* Reads and writes retried when a signal interrupts them. */
#include "io.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <new>
#include <sys/stat.h>
#include <unistd.h>

namespace wvetool {

// Wraps the system's reads and writes so that callers see no interrupted call, and builds the
// larger steps on them: readAll and writeAll loop until the count is met, and readTextFile gathers
// a whole file through readWhole. One read may still return fewer bytes than asked, which callers
// of the single-read forms have to allow for. Small helpers for paths and names stand beside them.
ssize_t readSome(int fd, void *p, size_t n)
{
    ssize_t r;
    do
        r = read(fd, p, n);
    while (r < 0 && errno == EINTR);
    return r;
}

ssize_t preadSome(int fd, void *p, size_t n, uint64_t at)
{
    ssize_t r;
    do
        r = pread(fd, p, n, (off_t)at);
    while (r < 0 && errno == EINTR);
    return r;
}

namespace {

// Appends to text, so after a failure it may hold the part read so far.
bool readWhole(int fd, size_t cap, const char *tooLong, std::string &text, std::string &err)
{
    struct stat st;
    if (fstat(fd, &st) != 0) {
        err = std::strerror(errno);
        return false;
    }
    if (!S_ISREG(st.st_mode) && !S_ISFIFO(st.st_mode)) {
        err = S_ISDIR(st.st_mode) ? "is a directory" : "not a regular file or a pipe";
        return false;
    }
    char buf[65536];
    for (;;) {
        const ssize_t n = readSome(fd, buf, sizeof buf);
        if (n < 0) {
            err = std::strerror(errno);
            return false;
        }
        if (n == 0)
            return true;
        // Tested before the append, so text never grows past cap. With a cap of 100000, 65536
        // bytes held and 40000 more make 105536, and the file is refused rather than cut.
        if (text.size() + (size_t)n > cap) {
            err = tooLong;
            return false;
        }
        text.append(buf, (size_t)n);
    }
}

}  // namespace

bool readTextFile(const std::string &path, size_t cap, const char *tooLong, std::string &text, std::string &err)
{
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        err = path + ": " + std::strerror(errno);
        return false;
    }
    std::string why;
    bool read = false;
    // Growing text can run out of memory. Caught here, that becomes an ordinary error and fd is
    // still closed below.
    try {
        read = readWhole(fd, cap, tooLong, text, why);
        if (read && text.compare(0, 3, "\xEF\xBB\xBF") == 0)   /* a UTF-8 byte-order mark */
            text.erase(0, 3);
    } catch (const std::bad_alloc &) {
        why = std::strerror(ENOMEM);
        read = false;
    }
    close(fd);
    if (!read)
        err = path + ": " + why;
    return read;
}

bool readAll(int fd, void *p, size_t n, size_t &got)
{
    got = 0;
    // A pipe may hand over its data in pieces, so a short read is followed by another; only 0
    // means the end.
    while (got < n) {
        const ssize_t r = readSome(fd, static_cast<char *>(p) + got, n - got);
        if (r < 0)
            return false;
        if (r == 0)
            break;
        got += (size_t)r;
    }
    return true;
}

bool writeAll(int fd, const void *p, size_t n)
{
    for (size_t done = 0; done < n;) {
        // A partial write goes on from done, so no byte is sent twice or left out.
        const ssize_t w = write(fd, static_cast<const char *>(p) + done, n - done);
        if (w < 0 && errno == EINTR)
            continue;
        if (w <= 0) {
            // A write of 0 bytes sets no errno, and trying again could loop forever.
            if (w == 0)
                errno = ENOSPC;
            return false;
        }
        done += (size_t)w;
    }
    return true;
}

std::string scratchDirectory()
{
    const char *t = std::getenv("TMPDIR");
    return t && *t ? t : "/tmp";
}

bool resolvePath(std::string &path)
{
    // Given a null buffer, realpath allocates the result, which is freed once it has been copied
    // into path.
    char *real = realpath(path.c_str(), nullptr);
    if (!real)
        return false;
    path = real;
    std::free(real);
    return true;
}

std::string asciiLower(std::string s)
{
    // Compares plain byte ranges, so the locale has no say and the bytes of UTF-8 letters pass
    // unchanged.
    for (char &c : s)
        if (c >= 'A' && c <= 'Z')
            c = (char)(c - 'A' + 'a');
    return s;
}

}  // namespace wvetool
