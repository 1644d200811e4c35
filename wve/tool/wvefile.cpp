/* wve: a .WVE file opened and its header checked, for info, decode,
   set, check, report and convert; the texts of the file problems that
   every command names. */
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <vector>

#include "io.h"
#include "wvefile.h"

using namespace wvecore;

namespace wvetool {

WveFile::~WveFile()
{
    if (own)
        close(fd);
}

/* Reads a file that is not regular: the first 32 bytes into b, then,
   when they are a .WVE header, no further than one byte past the
   samples it declares (more says that byte is there), so that a device
   that never ends is not read for ever; the count of all into size. */
static bool measureStream(int fd, uint8_t b[kHeaderSize], uint64_t &size, bool &more)
{
    std::vector<uint8_t> kept(1 << 16);
    uint8_t *buf = kept.data();
    uint64_t want = kHeaderSize;   /* the bytes that mean something */
    bool header = false;
    for (;;) {
        if (!header && size >= kHeaderSize) {
            header = true;
            const SndFile h = getHeader(b);
            if (checkHeader(h, kHeaderSize) & (kBadSignature | kBadVersion))
                return true;
            want = kHeaderSize + (uint64_t)h.Samples + 1;
        }
        if (size >= want) {
            more = header;
            size = want - 1;
            return true;
        }
        const ssize_t n = readSome(fd, buf, (size_t)std::min<uint64_t>(kept.size(), want - size));
        if (n < 0)
            return false;
        if (n == 0)
            return true;
        for (ssize_t i = 0; i < n && size + (uint64_t)i < kHeaderSize; i++)
            b[size + (uint64_t)i] = buf[i];
        size += (uint64_t)n;
    }
}

bool openWve(const std::string &path, bool streams, WveFile &f)
{
    bool dash = streams && path == "-";
    int fd = dash ? 0 : open(path.c_str(), O_RDONLY);
    return fd >= 0 && readWve(fd, !dash, streams, f);
}

bool readWve(int fd, bool own, bool streams, WveFile &f)
{
    struct stat st;
    uint8_t *b = f.raw;

    f.fd = fd;
    f.own = own;
    f.size = 0;
    bool stated = fstat(f.fd, &st) == 0;
    if (!stated && !streams)
        return false;
    f.regular = stated && S_ISREG(st.st_mode);
    if (f.regular) {
        f.size = (uint64_t)st.st_size;
        if (f.size >= kHeaderSize) {
            const ssize_t n = preadSome(f.fd, b, kHeaderSize, 0);
            if (n != (ssize_t)kHeaderSize) {
                if (n >= 0)
                    errno = EIO;
                return false;
            }
        }
    } else if (!streams || !measureStream(f.fd, b, f.size, f.more)) {
        f.bad = kNoHeader;
        return !streams;
    }
    if (f.size >= kHeaderSize)
        f.h = getHeader(b);
    f.bad = checkHeader(f.h, f.size);
    return true;
}

namespace {

/* One text for each FileProblem, in its order. */
const char *const kProblemTexts[] = {
    "cannot be read: %1",
    "shorter than the 32-byte header (%1 bytes)",
    "not a .WVE file: the signature is not \"ALawSoundFile**\"",
    "the version is %1, not 4111",
    "truncated: %1 sample bytes, %2 declared",
    "more data than the header declares",
    "%1 bytes follow the %2 declared samples",
    "not a directory; an output directory must exist",
    "the output %1 is the input",
    "cannot read: %1",
    "ends early",
    "cannot read: the data ends after %1 of %2",
};

static_assert(sizeof kProblemTexts / sizeof *kProblemTexts == (size_t)FileProblem::DataEnds + 1,
              "a text for each problem");

}  // namespace

std::string problemText(FileProblem p, const std::string &first, const std::string &second)
{
    std::string o;
    for (const char *c = kProblemTexts[(size_t)p]; *c; c++)
        if (c[0] == '%' && (c[1] == '1' || c[1] == '2')) {
            o += *++c == '1' ? first : second;
        } else {
            o += *c;
        }
    return o;
}

std::vector<std::string> headerProblems(const WveFile &f, bool &header)
{
    std::vector<std::string> problems;
    const SndFile &h = f.h;
    const uint64_t size = f.size;
    /* The fields of a file that is not a .WVE file mean nothing. */
    header = !(f.bad & (kNoHeader | kBadSignature));
    if (f.bad & kNoHeader)
        problems.push_back(problemText(FileProblem::NoHeader, std::to_string(size)));
    if (f.bad & kBadSignature)
        problems.push_back(problemText(FileProblem::BadSignature));
    if (header && (f.bad & kBadVersion))
        problems.push_back(problemText(FileProblem::BadVersion, std::to_string(h.Version)));
    if (header && (f.bad & kTruncated))
        problems.push_back(problemText(FileProblem::Truncated, std::to_string(size - kHeaderSize),
                                       std::to_string(h.Samples)));
    if (header && f.more)
        problems.push_back(problemText(FileProblem::MoreData));
    else if (header && (f.bad & kTrailing))
        problems.push_back(problemText(FileProblem::Trailing, std::to_string(size - kHeaderSize - h.Samples),
                                       std::to_string(h.Samples)));
    return problems;
}

bool undecodableProblem(const WveFile &f, std::string &why)
{
    if (!(f.bad & (kNoHeader | kBadSignature | kBadVersion | kTruncated)))
        return false;
    bool header = false;
    why = headerProblems(f, header).front();
    return true;
}

}  // namespace wvetool
