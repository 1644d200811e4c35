/* Opening the input: a .WVE file by its signature, anything else
   through libsndfile. */
#include "input.h"
#include "io.h"
#include "wvefile.h"

#include "core/alaw.h"
#include "core/header.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <mutex>
#include <vector>

using namespace wvecore;

namespace wvetool {

namespace {

/* libsndfile keeps the reason for a failed open in one place for the
   whole process: each open and the reading of that reason go together. */
std::mutex openLock;

}  // namespace

// The library's handle goes first, since it reads through spool or, by way of the callbacks,
// through file. Descriptor 0 is never stored in spool, so standard input itself stays open, and a
// .WVE file's descriptor has been handed on to wve.
Input::~Input()
{
    if (sf)
        sf_close(sf);
    if (spool >= 0)
        close(spool);
    if (file >= 0)
        close(file);
}

// Asks the system at each call, so the length is the current one. As in the other callbacks,
// ioError keeps the first errno and later failures don't replace it.
sf_count_t Input::ioLength(void *self)
{
    Input &in = *static_cast<Input *>(self);
    struct stat st;
    if (fstat(in.file, &st) != 0) {
        if (!in.ioError)
            in.ioError = errno;
        return -1;
    }
    return (sf_count_t)st.st_size;
}

// Only works out a position; no system call moves the descriptor. With pos at 100, SEEK_CUR and
// -30 give 70. A target past the end is accepted, and a read there simply gets nothing.
sf_count_t Input::ioSeek(sf_count_t at, int whence, void *self)
{
    Input &in = *static_cast<Input *>(self);
    sf_count_t from = 0;
    switch (whence) {
    case SEEK_SET:
        break;
    case SEEK_CUR:
        from = (sf_count_t)in.pos;
        break;
    case SEEK_END:
        if ((from = ioLength(self)) < 0)
            return -1;
        break;
    // An unknown whence is made to land at -1, so that the test below refuses it.
    default:
        from = -1;
        at = 0;
    }
    /* What lseek would say of a position before the start. */
    if (from + at < 0) {
        if (!in.ioError)
            in.ioError = EINVAL;
        return -1;
    }
    in.pos = (uint64_t)(from + at);
    // Length 0 makes the range test in ioRead fail for every position, while the vector keeps its
    // memory for the next fill.
    in.aheadLen = 0;
    return (sf_count_t)in.pos;
}

// Serves what the buffer holds, then fills the rest from the file. A request for 100 bytes with
// nothing buffered reads up to 65536 and copies out 100, and the next small requests come from
// memory; one for 70000 is read straight into the caller's memory. The result is short only at the
// end of the file or after a failed read, which ioError tells apart.
sf_count_t Input::ioRead(void *to, sf_count_t n, void *self)
{
    Input &in = *static_cast<Input *>(self);
    char *out = static_cast<char *>(to);
    const size_t want = n > 0 ? (size_t)n : 0;
    size_t got = 0;
    /* What the buffer holds at the position. */
    auto serve = [&] {
        if (in.pos >= in.aheadAt && in.pos < in.aheadAt + in.aheadLen) {
            const size_t off = (size_t)(in.pos - in.aheadAt), k = std::min(want - got, in.aheadLen - off);
            std::memcpy(out + got, in.ahead.data() + off, k);
            got += k;
            in.pos += k;
        }
    };
    serve();
    while (got < want) {
        /* A read as large as the buffer goes to its target itself. */
        const bool direct = want - got >= kAhead;
        if (!direct && in.ahead.empty())
            in.ahead.resize(kAhead);
        char *into = direct ? out + got : in.ahead.data();
        const size_t room = direct ? want - got : kAhead;
        size_t filled = 0;
        bool stop = false;
        // pread may give less than asked, so the fill goes on until the room is full or a read
        // gives nothing more.
        while (filled < room) {
            const ssize_t r = preadSome(in.file, into + filled, room - filled, in.pos + filled);
            if (r < 0 && !in.ioError)
                in.ioError = errno;
            if (r <= 0) {   /* the end, or a read that failed: what is there is all */
                stop = true;
                break;
            }
            filled += (size_t)r;
        }
        // A direct read leaves the buffer alone. That is no conflict, because the buffer is
        // matched by its absolute offset aheadAt and not by how recent it is.
        if (direct) {
            got += filled;
            in.pos += filled;
        } else {
            in.aheadAt = in.pos;
            in.aheadLen = filled;
            serve();
        }
        // Checked after serve, so that the bytes read before the end or the error still reach the
        // caller.
        if (stop)
            break;
    }
    return (sf_count_t)got;
}

// Fills the slot the library's table has for writing; the input is opened with SFM_READ, and 0
// says nothing was written.
sf_count_t Input::ioWrite(const void *, sf_count_t, void *) { return 0; }

sf_count_t Input::ioTell(void *self) { return (sf_count_t) static_cast<Input *>(self)->pos; }

// The system's own error comes first, since it names the cause; the library's state is asked only
// when there is a handle, as a .WVE file has none.
bool Input::failed(std::string &err) const
{
    if (ioError) {
        err = problemText(FileProblem::ReadFailed, std::strerror(ioError));
        return true;
    }
    if (sf && sf_error(sf) != SF_ERR_NO_ERROR) {
        err = problemText(FileProblem::ReadFailed, sf_strerror(sf));
        return true;
    }
    return false;
}

/* An unnamed scratch file for what a stream holds; -1 with err. */
static int scratchFile(std::string &err)
{
    std::string name = scratchDirectory() + "/wve-stdin-XXXXXX";
    // mkstemp writes the chosen name over the X's, so it needs the string's own memory.
    int fd = mkstemp(&name[0]);
    if (fd < 0) {
        err = std::string("cannot keep standard input: ") + std::strerror(errno);
        return -1;
    }
    // The name goes at once; the data lives until the descriptor is closed, so no exit path has a
    // file to remove.
    unlink(name.c_str());
    return fd;
}

/* Copies at most max bytes of src to the end of dst; how many, or -1
   with err (what is the stream's name in it: "standard input"). */
static int64_t copyStream(int src, int dst, uint64_t max, const char *what, std::string &err)
{
    std::vector<char> kept(1 << 16);
    char *buf = kept.data();
    uint64_t copied = 0;
    while (copied < max) {
        // Never asks for more than is left of max, so bytes beyond it stay unread in src. spoolWve
        // depends on this to take the header, then the samples, then look for one byte more.
        const ssize_t n = readSome(src, buf, (size_t)std::min<uint64_t>(kept.size(), max - copied));
        if (n < 0) {
            err = std::string("cannot read ") + what + ": " + std::strerror(errno);
            return -1;
        }
        if (n == 0)
            break;
        if (!writeAll(dst, buf, (size_t)n)) {
            err = std::string("cannot keep ") + what + ": " + std::strerror(errno);
            return -1;
        }
        copied += (uint64_t)n;
    }
    return (int64_t)copied;
}

// UINT64_MAX means no limit. The copy leaves the offset at the end, so it is put back to 0 for the
// reader that comes next.
int spoolStdin(int src, std::string &err)
{
    int fd = scratchFile(err);
    if (fd < 0)
        return -1;
    if (copyStream(src, fd, UINT64_MAX, "standard input", err) < 0 || lseek(fd, 0, SEEK_SET) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

// The caller tells the two cases apart by the result: 0 is standard input itself, anything above
// it is a copy to close. base matters when an earlier reader of the same descriptor has already
// moved its offset.
int stdinAsFile(int (*keep)(int src, std::string &err), off_t &base, std::string &err)
{
    struct stat st;
    base = 0;
    if (fstat(0, &st) != 0 || !S_ISREG(st.st_mode))
        return keep(0, err);
    if ((base = lseek(0, 0, SEEK_CUR)) < 0) {
        err = problemText(FileProblem::ReadFailed, std::strerror(errno));
        return -1;
    }
    return 0;
}

// A stream shorter than a header, or one without the signature and the known version, is kept only
// as far as the header's size and still returned, which leaves the verdict to whoever reads the
// copy.
int spoolWve(int src, std::string &err)
{
    int fd = scratchFile(err);
    if (fd < 0)
        return -1;
    uint8_t b[wvecore::kHeaderSize];
    int64_t n = copyStream(src, fd, sizeof b, "the input", err);
    // Read back by offset, so the scratch file's own offset stays at its end and the samples are
    // appended behind the header.
    if (n == (int64_t)sizeof b && preadSome(fd, b, sizeof b, 0) == (ssize_t)sizeof b) {
        const wvecore::SndFile h = wvecore::getHeader(b);
        /* The samples a .WVE header declares, and no byte more. */
        if (!(wvecore::checkHeader(h, sizeof b) & (wvecore::kBadSignature | wvecore::kBadVersion))) {
            // One byte is one sample, so the declared count serves as the byte limit.
            n = copyStream(src, fd, h.Samples, "the input", err);
            char more;
            // After a failed copy the probe is skipped, so that err keeps the copy's reason.
            // Otherwise one byte read is enough to show that the stream goes on.
            const ssize_t r = n < 0 ? 0 : readSome(src, &more, 1);
            if (r < 0) {
                err = std::string("cannot read the input: ") + std::strerror(errno);
                n = -1;
            } else if (r > 0) {
                err = problemText(FileProblem::MoreData);
                n = -1;
            }
        }
    }
    if (n < 0 || lseek(fd, 0, SEEK_SET) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

// The bytes 00 01 00 00 are 65536 when big and 256 when not. Each is widened before the shift, so
// a high byte of 0x80 or more does not overflow an int.
static uint32_t get32(const uint8_t *p, bool big)
{
    return big ? (uint32_t)p[0] << 24 | (uint32_t)p[1] << 16 | (uint32_t)p[2] << 8 | p[3]
               : (uint32_t)p[3] << 24 | (uint32_t)p[2] << 16 | (uint32_t)p[1] << 8 | p[0];
}

/* Finds the data chunk of a RIFF (or RIFX) WAVE file read from fd at its
   offset; other files are left alone. */
bool Input::inspect(int fd, std::string &err)
{
    struct stat st;
    off_t base = lseek(fd, 0, SEEK_CUR);
    if (base < 0 || fstat(fd, &st) != 0) {
        err = problemText(FileProblem::ReadFailed, std::strerror(errno));
        return false;
    }
    if (!S_ISREG(st.st_mode) || st.st_size < base)
        return true;
    // Set for every regular file, whether or not it is a WAVE file; only a data chunk with a
    // streaming length takes it back. exactCount then goes by the format as well.
    counted = true;
    const uint64_t size = (uint64_t)(st.st_size - base);
    uint8_t h[12];
    // Offsets count from where the descriptor stood, and its position does not move, so the
    // library later starts at the same place.
    auto readAt = [&](uint64_t at, uint8_t *b, size_t n) { return preadSome(fd, b, n, (uint64_t)base + at); };
    ssize_t r = readAt(0, h, sizeof h);
    if (r < 0) {
        err = problemText(FileProblem::ReadFailed, std::strerror(errno));
        return false;
    }
    if (r < (ssize_t)sizeof h || std::memcmp(h + 8, "WAVE", 4) != 0 ||
        (std::memcmp(h, "RIFF", 4) != 0 && std::memcmp(h, "RIFX", 4) != 0))
        return true;
    const bool big = h[3] == 'X';
    uint64_t at = 12;
    // The chunk limit bounds the walk through a file made of empty chunks, and the size test ends
    // it where no whole chunk header fits.
    for (int chunks = 0; chunks < 10000 && at + 8 <= size; chunks++) {
        uint8_t c[8];
        r = readAt(at, c, sizeof c);
        if (r < 0) {
            err = problemText(FileProblem::ReadFailed, std::strerror(errno));
            return false;
        }
        if (r < (ssize_t)sizeof c)
            return true;
        const uint32_t len = get32(c + 4, big);
        if (std::memcmp(c, "data", 4) == 0) {
            if (len != 0xFFFFFFFFu && len != 0x7FFFF000u) {
                // A data chunk at offset 36 that declares 1000 bytes in a file of 844 has 844 - 44
                // = 800 present, and truncated() is then true.
                declaredBytes = len;
                presentBytes = size - (at + 8);
            } else {
                counted = false;
            }
            return true;
        }
        // Chunks are padded to an even length: one of 5 bytes takes 8 + 5 + 1 = 14. The sum is
        // 64-bit, so a length near 4 GiB cannot wrap and send the walk backwards.
        at += 8 + (uint64_t)len + (len & 1);
    }
    return true;
}

/* Whether the bytes of fd at at begin with the .WVE signature; false
   with err when they cannot be read. */
static bool signedAt(int fd, off_t at, bool &yes, std::string &err)
{
    char sig[sizeof kSignature];
    const ssize_t r = preadSome(fd, sig, sizeof sig, (uint64_t)at);
    if (r < 0) {
        // Building the message may change errno, which open still copies into openErrno, so it is
        // put back.
        const int e = errno;
        err = problemText(FileProblem::ReadFailed, std::strerror(e));
        errno = e;
        return false;
    }
    // A file shorter than the signature is no error, just not a .WVE file.
    yes = r == (ssize_t)sizeof sig && std::memcmp(sig, kSignature, sizeof sig) == 0;
    return true;
}

/* A .WVE file open as fd at its start (closed with the input when own). */
bool Input::openWve(int fd, bool own, std::string &err)
{
    if (!readWve(fd, own, false, wve)) {
        openErrno = errno;
        err = problemText(FileProblem::ReadFailed, std::strerror(errno));
        return false;
    }
    info.samplerate = 8000;
    info.channels = 1;
    info.format = SF_FORMAT_WVE | SF_FORMAT_ALAW;
    // The subtraction needs a file at least as long as the header, or it would wrap. Without a
    // header the frames stay 0, and undecodable gives the reason. With 1000 declared and 800
    // there, frames is 800.
    if (!(wve.bad & kNoHeader)) {
        declaredBytes = wve.h.Samples;
        presentBytes = wve.size - kHeaderSize;
        info.frames = (sf_count_t)std::min(declaredBytes, presentBytes);
    }
    return true;
}

// Clears the results of an earlier open, then takes one of three ways: a signed file to openWve,
// another regular file to the library through the callbacks, and the rest to the library by
// descriptor or name. The signature is read by offset, so whichever reader follows still finds the
// first byte.
bool Input::open(const std::string &path, std::string &err)
{
    info = SF_INFO{};
    declaredBytes = presentBytes = 0;
    counted = false;
    openErrno = 0;
    decodedAt = 0;
    bool isWve = false;
    if (path == "-") {
        off_t base = 0;
        int fd = stdinAsFile(spoolStdin, base, err);
        if (fd < 0)
            return false;
        // Only a scratch copy is kept for the destructor to close.
        if (fd != 0)
            spool = fd;
        if (!signedAt(fd, base, isWve, err))
            return false;
        // When standard input stands at a later offset, the rest of it is copied out, which brings
        // the signature found at base to offset 0.
        if (isWve) {
            /* Its header is read at the start of the file. */
            if (base != 0 && (fd = spool = spoolStdin(0, err)) < 0)
                return false;
            return openWve(fd, false, err);
        }
        // A scratch copy is not inspected, so counted stays false and a piped input declares no
        // length.
        if (fd == 0 && !inspect(0, err))
            return false;
        // The last argument, 0, leaves the descriptor open when the library closes its handle; the
        // destructor closes spool itself.
        return openThrough([&] { return sf_open_fd(fd, SFM_READ, &info, 0); }, err);
    } else {
        struct stat st;
        if (stat(path.c_str(), &st) != 0) {
            openErrno = errno;
            err = std::strerror(errno);
            return false;
        }
        if (S_ISDIR(st.st_mode)) {
            err = "is a directory";
            return false;
        }
        // Pipes and devices skip this branch: the signature test reads by offset, which a pipe
        // does not allow.
        if (S_ISREG(st.st_mode)) {
            file = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
            if (file < 0) {
                openErrno = errno;
                err = std::strerror(errno);
                return false;
            }
            if (!signedAt(file, 0, isWve, err)) {
                openErrno = errno;
                return false;
            }
            if (isWve) {
                const int fd = file;
                // The descriptor now belongs to wve; left in file it would be closed twice.
                file = -1;
                return openWve(fd, true, err);
            }
            if (!inspect(file, err))
                return false;
            SF_VIRTUAL_IO io = {ioLength, ioSeek, ioRead, ioWrite, ioTell};
            // this becomes the callbacks' self, so the object must stay where it is while sf is
            // open. Copying is deleted for the class.
            if (openThrough([&] { return sf_open_virtual(&io, SFM_READ, &info, this); }, err))
                return true;
            // A file that was opened but refused, or one with a real read error, keeps that
            // reason; a second try by name would hide it.
            if (sf || ioError)
                return false;
            /* Not a format the library tells by its bytes alone: it may
               go by the name's extension, as it always has. */
            close(file);
            file = -1;
            // The library wants a zeroed format when it opens for reading, and the failed try may
            // have filled some of it.
            info = SF_INFO{};
        }
        return openThrough([&] { return sf_open(path.c_str(), SFM_READ, &info); }, err);
    }
}

// whyNot is copied while the lock is held, so opened can use it after another thread's open has
// replaced the library's own text.
bool Input::openThrough(const std::function<SNDFILE *()> &sfOpen, std::string &err)
{
    {
        std::lock_guard<std::mutex> g(openLock);
        sf = sfOpen();
        if (!sf)
            whyNot = sf_strerror(nullptr);
    }
    return opened(err);
}

// Both halves are needed: a container that states its length and samples of a fixed size, where
// frames follow from bytes. Compressed samples fail the second test. SF_COUNT_MAX stands for a
// length the library does not know.
bool Input::exactCount() const
{
    const int major = info.format & SF_FORMAT_TYPEMASK, sub = info.format & SF_FORMAT_SUBMASK;
    const bool container = major == SF_FORMAT_WAV || major == SF_FORMAT_WAVEX || major == SF_FORMAT_RF64 ||
                           major == SF_FORMAT_W64 || major == SF_FORMAT_AIFF || major == SF_FORMAT_AU ||
                           major == SF_FORMAT_CAF;
    const bool plain = sub == SF_FORMAT_PCM_S8 || sub == SF_FORMAT_PCM_U8 || sub == SF_FORMAT_PCM_16 ||
                       sub == SF_FORMAT_PCM_24 || sub == SF_FORMAT_PCM_32 || sub == SF_FORMAT_FLOAT ||
                       sub == SF_FORMAT_DOUBLE || sub == SF_FORMAT_ULAW || sub == SF_FORMAT_ALAW;
    return counted && container && plain && info.frames >= 0 && info.frames != SF_COUNT_MAX;
}

// Other problems, such as missing samples, do not count here: those files decode as far as they
// go.
bool Input::undecodable(std::string &why) const
{
    bool header = false;
    if (!(wve.bad & (kNoHeader | kBadVersion)))
        return false;
    why = headerProblems(wve, header).front();
    return true;
}

// With 10000 frames the blocks are 4096, 4096 and 1808. A block counts as read before take sees
// it, so after take stops the reading, the next call goes on behind that block. When take returns
// false, err is left to it.
bool Input::readDecoded(const std::function<bool(const float *, size_t)> &take, uint64_t &frames,
                        std::string &err)
{
    if (undecodable(err))
        return false;
    const uint64_t count = (uint64_t)info.frames;
    uint8_t b[4096];
    float x[4096];
    while (decodedAt < count) {
        const ssize_t r = preadSome(wve.fd, b, (size_t)std::min<uint64_t>(count - decodedAt, sizeof b),
                                    kHeaderSize + decodedAt);
        if (r < 0) {
            err = problemText(FileProblem::ReadFailed, std::strerror(errno));
            return false;
        }
        // frames was limited to the bytes there at opening, so an end before it means the file has
        // shrunk since.
        if (r == 0) {
            err = problemText(FileProblem::DataEnds, std::to_string(decodedAt), std::to_string(count) + " frames");
            return false;
        }
        // Scaled from the 16-bit range: 16384 becomes 0.5 and -32768 becomes -1.
        for (ssize_t i = 0; i < r; i++)
            x[i] = (float)alawDecode(b[i]) / 32768.0f;
        decodedAt += (uint64_t)r;
        frames += (uint64_t)r;
        if (!take(x, (size_t)r))
            return false;
    }
    return true;
}

/* What every open checks of what the library opened. */
bool Input::opened(std::string &err)
{
    // Asked before sf is tested: a read error can make the library reject the file as an unknown
    // format, and the error is the truer reason.
    if (failed(err))
        return false;
    if (!sf) {
        err = "not a sound file that can be read (" + whyNot + ")";
        return false;
    }
    if (info.channels < 1 || info.samplerate < 1) {
        err = "holds no sound";
        return false;
    }
    return true;
}

std::string Input::describe() const
{
    SF_FORMAT_INFO f{};
    std::string major = "unknown format", sub = "unknown samples";

    f.format = info.format & SF_FORMAT_TYPEMASK;
    // The query takes the code in f.format and answers in f.name; when it fails, the words set
    // above stay.
    if (sf_command(nullptr, SFC_GET_FORMAT_INFO, &f, sizeof f) == 0 && f.name)
        major = f.name;
    f = SF_FORMAT_INFO{};
    f.format = info.format & SF_FORMAT_SUBMASK;
    if (sf_command(nullptr, SFC_GET_FORMAT_INFO, &f, sizeof f) == 0 && f.name)
        sub = f.name;
    return major + ", " + sub + ", " + std::to_string(info.channels) +
           (info.channels == 1 ? " channel, " : " channels, ") + std::to_string(info.samplerate) + " Hz";
}

}  // namespace wvetool
