/* Running the built converters in temporary directories, and making the
   WAV files they read. Shared by the converter's command-line and
   end-to-end tests. */
#ifndef WVE_RUN_H
#define WVE_RUN_H

#include <fcntl.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "childrun.h"
#include "temp_dir.h"

namespace sndpack {

typedef std::vector<uint8_t> Bytes;

inline std::string program(bool alt = false)
{
    return std::string(KELP_BUILD_DIR) + (alt ? "/sndpack-alt" : "/sndpack");
}

/* The directory of one run: TempDir's default name, 13 characters, is
   short enough for its host name to stay within the 64 characters of a
   directory. */
using ::TempDir;

/* What a run wrote and how it ended. */
using Result = ChildRun;

inline std::string slurp(const std::string &path)
{
    std::ifstream f(path, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

inline Bytes readBytes(const std::string &path)
{
    std::string s = slurp(path);
    return Bytes(s.begin(), s.end());
}

inline void writeBytes(const std::string &path, const Bytes &b)
{
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f.write((const char *)b.data(), (std::streamsize)b.size());
}

/* Runs prog with args in dir; standard input is empty. child, when
   given, runs in the child just before the program starts. */
inline Result run(const std::string &prog, const std::vector<std::string> &args,
               const std::string &dir, const std::function<void()> &child = nullptr)
{
    return runChild([&] {
        if (chdir(dir.c_str()) != 0)
            _exit(127);
        if (child)
            child();
        execIn("", prog, args);
    });
}

inline void put16(Bytes &b, unsigned v)
{
    b.push_back((uint8_t)v);
    b.push_back((uint8_t)(v >> 8));
}

inline void put32(Bytes &b, uint32_t v)
{
    put16(b, v & 0xFFFF);
    put16(b, v >> 16);
}

inline void putTag(Bytes &b, const char *t) { b.insert(b.end(), t, t + 4); }

/* A RIFF/WAVE file; every field can be made wrong. */
struct Wav {
    uint32_t rate = 11025;
    unsigned bits = 8;
    unsigned channels = 1;
    unsigned tag = 1;
    unsigned block = 0;          /* 0: bits / 8 * channels */
    long byteRate = -1;          /* -1: rate * block */
    uint32_t fmtLen = 16;        /* bytes beyond 16 are written as zeros */
    Bytes before;                /* whole chunks between WAVE and fmt */
    Bytes after;                 /* whole chunks between fmt and data */
    Bytes data;
    long dataLen = -1;           /* -1: the size of data */
    long riff = -1;              /* -1: what the chunks add up to, data padded */
    bool pad = true;             /* a pad byte after odd data */

    Bytes bytes() const
    {
        unsigned bl = block ? block : bits / 8 * channels;
        Bytes b;
        putTag(b, "RIFF");
        put32(b, 0);
        putTag(b, "WAVE");
        b.insert(b.end(), before.begin(), before.end());
        putTag(b, "fmt ");
        put32(b, fmtLen);
        size_t f = b.size();
        put16(b, tag);
        put16(b, channels);
        put32(b, rate);
        put32(b, byteRate < 0 ? rate * bl : (uint32_t)byteRate);
        put16(b, bl);
        put16(b, bits);
        while (b.size() - f < fmtLen)
            b.push_back(0);
        b.resize(f + fmtLen);
        b.insert(b.end(), after.begin(), after.end());
        putTag(b, "data");
        put32(b, dataLen < 0 ? (uint32_t)data.size() : (uint32_t)dataLen);
        b.insert(b.end(), data.begin(), data.end());
        if (pad && data.size() % 2)
            b.push_back(0);
        uint32_t size = riff < 0 ? (uint32_t)(b.size() - 8) : (uint32_t)riff;
        for (int i = 0; i < 4; i++)
            b[4 + i] = (uint8_t)(size >> (8 * i));
        return b;
    }
};

inline Bytes chunk(const char *tag, uint32_t len, size_t body = SIZE_MAX)
{
    Bytes b;
    putTag(b, tag);
    put32(b, len);
    b.resize(b.size() + (body == SIZE_MAX ? len : body), 'x');
    return b;
}

inline Bytes samples16(const std::vector<int> &v)
{
    Bytes b;
    for (int s : v)
        put16(b, (unsigned)s & 0xFFFF);
    return b;
}

/* The conversion, written out sample by sample over the whole data at
   once: input samples at the rate, weighted to 8000 Hz, 12 bits, A-law. */
inline uint8_t alaw(int x)
{
    int neg = (x & 0x1000) != 0;
    unsigned m = neg ? (unsigned)(-x) & 0xFFF : (unsigned)x;
    unsigned e = 0;
    for (unsigned bit = 11; bit >= 5; bit--)
        if (m & (1u << bit)) {
            e = bit - 4;
            break;
        }
    unsigned c = e ? (((m >> e) & 15) | (e << 4)) : m >> 1;
    return (uint8_t)((c | (neg ? 0 : 0x80)) ^ 0xD5);
}

inline Bytes reference(const Bytes &data, uint32_t rate, unsigned bits)
{
    std::vector<long> s;
    if (bits == 8)
        for (uint8_t b : data)
            s.push_back((long)b - 128);
    else
        for (size_t i = 0; i + 1 < data.size(); i += 2)
            s.push_back((int16_t)(data[i] | data[i + 1] << 8));
    long con = rate / 8, z = con / 1000, d = 0;
    Bytes out;
    size_t p = 0;
    while (p + z + 1 < s.size()) {
        long w0 = 1000 - d;
        long rest = con - w0;
        long whole = rest / 1000;
        d = rest % 1000;
        long val = w0 * s[p];
        for (long k = 1; k <= whole; k++)
            val += 1000 * s[p + k];
        p += whole + 1;
        val += d * s[p];
        val = bits == 8 ? val * 16 / con : val / 16 / con;
        out.push_back(alaw((int)val));
    }
    return out;
}

}  // namespace sndpack

#endif
