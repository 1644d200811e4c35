/* wve info: the header of each file and its checks. */
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "header.h"
#include "tool.h"

using namespace wvecore;

namespace wvetool {

namespace {

// Describes and checks the header of each named file. cmdInfo has examine open and measure a file,
// decode its header and let headerProblems turn the bits of checkHeader into sentences; the Facts
// that result go to printJson or printText. An empty problem list is what counts as valid
// throughout. A file with a problem sets the exit code to kFailed but does not stop the files
// after it.
const char kInfoHelp[] =
    "Usage: wve info [--json] FILE...\n"
    "Shows the header of each .WVE file (signature, version, samples,\n"
    "silence, repeats), its playing times, and checks it: the signature and\n"
    "version 4111, and a size of exactly 32 + Samples bytes.\n"
    "\n"
    "  --json    one JSON object per line and file: file, valid, problems,\n"
    "            version, samples, silence, repeats, seconds, total_seconds\n"
    "  --help    this text\n"
    "\n"
    "Exit codes: 0 every file valid, 1 usage error, 2 some file not valid\n"
    "or not readable.\n";

// While readable is false, problems holds the read error alone and h stays zeroed. The fields of h
// are fit to show only when header is true.
struct Facts {
    bool readable = false, header = false;
    SndFile h{};
    std::vector<std::string> problems;
};

/* Reads the header and counts the bytes of a file of any kind (a pipe
   too); false with errno when it cannot be read. */
bool measure(int fd, uint8_t b[kHeaderSize], uint64_t &size)
{
    static uint8_t buf[1 << 16];
    struct stat st;

    size = 0;
    if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
        size = (uint64_t)st.st_size;
        // A short file is still a successful measurement, but b is left unfilled, so the caller
        // must look at size before it uses b.
        if (size < kHeaderSize)
            return true;
        ssize_t n = pread(fd, b, kHeaderSize, 0);
        // A short pread sets no errno, for instance when the file shrank after fstat; EIO gives
        // the caller's message something to say.
        if (n != (ssize_t)kHeaderSize && n >= 0)
            errno = EIO;
        return n == (ssize_t)kHeaderSize;
    }
    for (;;) {
        ssize_t n = read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return false;
        if (n == 0)
            return true;
        // The header may arrive over several reads, and size is still the offset of buf[0] here.
        // With reads of 20 and 100 bytes, the first fills b[0..19], the second gives its first 12
        // bytes to b[20..31], and the rest are only counted.
        for (ssize_t i = 0; i < n && size + (uint64_t)i < kHeaderSize; i++)
            b[size + (uint64_t)i] = buf[i];
        size += (uint64_t)n;
    }
}

}  // namespace

std::vector<std::string> headerProblems(const SndFile &h, uint64_t size, bool &header)
{
    std::vector<std::string> problems;
    unsigned bad = checkHeader(h, size);
    /* The fields of a file that is not a .WVE file mean nothing. */
    header = !(bad & (kNoHeader | kBadSignature));
    if (bad & kNoHeader)
        problems.push_back("shorter than the 32-byte header (" + std::to_string(size) + " bytes)");
    if (bad & kBadSignature)
        problems.push_back("not a .WVE file: the signature is not \"ALawSoundFile**\"");
    if (header && (bad & kBadVersion))
        problems.push_back("the version is " + std::to_string(h.Version) + ", not 4111");
    if (header && (bad & kTruncated))
        problems.push_back("truncated: " + std::to_string(size - kHeaderSize) + " sample bytes, " +
                           std::to_string(h.Samples) + " declared");
    // A file of 1040 bytes that declares 1000 samples gives 1040 - 32 - 1000 = 8 bytes too many.
    if (header && (bad & kTrailing))
        problems.push_back(std::to_string(size - kHeaderSize - h.Samples) + " bytes follow the " +
                           std::to_string(h.Samples) + " declared samples");
    return problems;
}

/* s as a JSON string; bytes that are not UTF-8 become U+FFFD. */
std::string json(const std::string &s)
{
    std::string o = "\"";
    for (size_t i = 0; i < s.size();) {
        unsigned char c = (unsigned char)s[i];
        if (c < 0x80) {
            if (c == '"' || c == '\\')
                o += '\\', o += (char)c;
            else if (c < 0x20) {
                // The escape is six characters and the terminating zero, so it fits the eight
                // bytes.
                char e[8];
                std::snprintf(e, sizeof e, "\\u%04x", c);
                o += e;
            } else
                o += (char)c;
            i++;
            continue;
        }
        // The length follows from the lead byte; 0 marks bytes that cannot start a sequence: the
        // continuation bytes 0x80..0xBF, and 0xC0 and 0xC1, which could only begin overlong forms.
        size_t len = c >= 0xF0 && c < 0xF5 ? 4 : c >= 0xE0 ? 3 : c >= 0xC2 && c < 0xE0 ? 2 : 0;
        // Bytes from 0xF5 up fell into the three-byte case above, as they too are at least 0xE0.
        if (c >= 0xF5)
            len = 0;
        bool ok = len && i + len <= s.size();
        for (size_t k = 1; ok && k < len; k++)
            ok = ((unsigned char)s[i + k] & 0xC0) == 0x80;
        if (ok && len == 3) {   /* no overlong form, no surrogate */
            unsigned char d = (unsigned char)s[i + 1];
            ok = !(c == 0xE0 && d < 0xA0) && !(c == 0xED && d >= 0xA0);
        }
        // After 0xF0 a second byte below 0x90 would be an overlong form; after 0xF4 one from 0x90
        // up would lie beyond U+10FFFF.
        if (ok && len == 4) {
            unsigned char d = (unsigned char)s[i + 1];
            ok = !(c == 0xF0 && d < 0x90) && !(c == 0xF4 && d >= 0x90);
        }
        if (ok) {
            o.append(s, i, len);
            i += len;
        } else {
            // Only one byte is skipped, so the next is tried as a lead of its own: C3 41 becomes
            // U+FFFD followed by "A".
            o += "\xEF\xBF\xBD";
            i++;
        }
    }
    return o + "\"";
}

namespace {

Facts examine(const std::string &path)
{
    Facts f;
    int fd = path == "-" ? 0 : open(path.c_str(), O_RDONLY);
    uint8_t b[kHeaderSize];
    uint64_t size = 0;

    bool ok = fd >= 0 && measure(fd, b, size);
    // errno is read before the close below, which could change it.
    if (!ok)
        f.problems.push_back(std::string("cannot be read: ") + std::strerror(errno));
    // The test leaves standard input open and also passes over the -1 of a failed open.
    if (fd > 0)
        close(fd);
    if (!ok)
        return f;
    f.readable = true;
    // Below 32 bytes b was not filled, so h keeps its zeros and headerProblems judges by the size.
    if (size >= kHeaderSize)
        f.h = getHeader(b);
    f.problems = headerProblems(f.h, size, f.header);
    return f;
}

std::string printable(const char *p, size_t n)
{
    std::string o;
    for (size_t i = 0; i < n; i++) {
        unsigned char c = (unsigned char)p[i];
        // The backslash is escaped as well, so a \x1B in the output can only stand for the byte
        // 0x1B, not for four characters of the file.
        if (c >= 0x20 && c < 0x7F && c != '\\')
            o += (char)c;
        else {
            char e[8];
            std::snprintf(e, sizeof e, "\\x%02X", c);
            o += e;
        }
    }
    return o;
}

void printJson(const std::string &path, const Facts &f)
{
    std::string o = "{\"file\":" + json(path) + ",\"valid\":" + (f.problems.empty() ? "true" : "false") +
                    ",\"problems\":[";
    for (size_t i = 0; i < f.problems.size(); i++)
        o += (i ? "," : "") + json(f.problems[i]);
    o += "]";
    // Both branches write the same keys, so a reader of the JSON finds each of them whether or not
    // there is a header.
    if (f.header)
        o += ",\"version\":" + std::to_string(f.h.Version) + ",\"samples\":" + std::to_string(f.h.Samples) +
             ",\"silence\":" + std::to_string(f.h.SilenceInTicks) + ",\"repeats\":" +
             std::to_string(f.h.Repeats) + ",\"seconds\":" + seconds(singleSamples(f.h)) +
             ",\"total_seconds\":" + seconds(totalSamples(f.h));
    else
        o += ",\"version\":null,\"samples\":null,\"silence\":null,\"repeats\":null,\"seconds\":null,"
             "\"total_seconds\":null";
    std::printf("%s}\n", o.c_str());
}

void printText(const std::string &path, const Facts &f)
{
    std::printf("%s: %s\n", path.c_str(), f.problems.empty() ? "valid" : "NOT VALID");
    if (f.header) {
        const SndFile &h = f.h;
        // A signature that fills its 16 bytes has no terminating zero, so the length is bounded
        // here.
        size_t len = 0;
        while (len < 16 && h.Signature[len])
            len++;
        std::printf("  signature     %s\n", printable(h.Signature, len).c_str());
        std::printf("  version       %u\n", h.Version);
        std::printf("  samples       %lu\n", (unsigned long)h.Samples);
        std::printf("  silence       %u/32 s\n", h.SilenceInTicks);
        std::printf("  repeats       %u\n", h.Repeats);
        std::printf("  single time   %s seconds\n", seconds(singleSamples(h)).c_str());
        std::printf("  total time    %s seconds\n", seconds(totalSamples(h)).c_str());
    }
    for (auto &p : f.problems)
        std::printf("  problem: %s\n", p.c_str());
}

}  // namespace

int cmdInfo(int argc, char **argv)
{
    Args a;
    // A negative result means carry on; anything else is already the exit code.
    int rc = beginCommand("info", {{0, "json", false}}, kInfoHelp, argc, argv, a);
    if (rc >= 0)
        return rc;
    rc = kOk;
    for (auto &name : a.names) {
        Facts f = examine(name);
        if (!f.readable)
            report(name, f.problems.front());
        if (a.has("json"))
            printJson(name, f);
        else
            printText(name, f);
        if (!f.problems.empty())
            rc = kFailed;
    }
    return rc;
}

}  // namespace wvetool
