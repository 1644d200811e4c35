/* Running build/wve in a temporary directory, with standard input from a
   file, and making the inputs it reads; shared by the tool's tests. */
#ifndef WVE_TOOL_RUN_H
#define WVE_TOOL_RUN_H

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include <math.h>

#include "core/alaw.h"
#include "core/header.h"
#include "sndpack_run.h"

namespace wvetest {

using sndpack::Bytes;
using sndpack::Result;
using sndpack::TempDir;

#ifndef WVE_PROGRAM
#define WVE_PROGRAM ""   /* not built: libsndfile or libsoxr missing */
#endif

inline std::string wveProgram() { return WVE_PROGRAM; }

/* Where CI asks for every tool test to run (SNDPACK_NEED_SOX, set by
   .ci/run after .ci/setup has installed the tools), a missing program or
   tool fails the test instead of skipping it. */
inline bool toolsRequired() { return getenv("SNDPACK_NEED_SOX") != nullptr; }

/* Without a built wve every test of it is skipped, with a message. */
struct NeedWve : ::testing::Environment {
    void SetUp() override
    {
        if (!*WVE_PROGRAM && toolsRequired())
            FAIL() << "wve is not built, and SNDPACK_NEED_SOX asks for its tests to run";
        if (!*WVE_PROGRAM)
            GTEST_SKIP() << "wve is not built: libsndfile and libsoxr were not found (.ci/setup installs them)";
    }
};
static ::testing::Environment *const needWve = ::testing::AddGlobalTestEnvironment(new NeedWve);

/* Runs prog with args in dir, standard input from the file in ("" for
   none), standard output into the file out ("" to collect it). */
inline Result runIo(const std::string &prog, const std::vector<std::string> &args, const std::string &dir,
                    const std::string &in = "", const std::string &out = "")
{
    return sndpack::run(prog, args, dir, [&in, &out] {
        int fi = in.empty() ? 0 : open(in.c_str(), O_RDONLY);
        int fo = out.empty() ? 1 : open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (fi < 0 || fo < 0)
            _exit(127);
        dup2(fi, 0);
        dup2(fo, 1);
    });
}

inline Result wveRun(const std::vector<std::string> &args, const std::string &dir)
{
    return runIo(wveProgram(), args, dir);
}

/* In a child about to run wve: the fault library (its path, lib) preloaded
   to fail operation op ("read", "seek", "none") of file at its at-th call,
   counting the calls into log when given. */
inline void preloadFault(const char *lib, const std::string &file, const char *op, long at,
                         const char *log = nullptr)
{
    setenv("LD_PRELOAD", lib, 1);
    setenv("WVEFAULT_FILE", file.c_str(), 1);
    setenv("WVEFAULT_OP", op, 1);
    setenv("WVEFAULT_AT", std::to_string(at).c_str(), 1);
    if (log)
        setenv("WVEFAULT_LOG", log, 1);
    const char *asan = getenv("ASAN_OPTIONS");
    setenv("ASAN_OPTIONS", (std::string(asan ? asan : "") + ":verify_asan_link_order=0").c_str(), 1);
}

/* Runs a shell command line in dir; its exit code. */
inline int shell(const std::string &cmd, const std::string &dir)
{
    return system(("cd '" + dir + "' && (" + cmd + ") >/dev/null 2>&1").c_str()) == 0 ? 0 : 1;
}

/* Whether the tool is on the PATH; a test that needs it is skipped
   without it, with a message. */
inline bool haveTool(const char *name)
{
    return system((std::string("command -v ") + name + " >/dev/null 2>&1").c_str()) == 0;
}

#define NEED_TOOL(name)                                                       \
    do {                                                                      \
        if (!wvetest::haveTool(name) && wvetest::toolsRequired())             \
            FAIL() << name << " is not installed, and SNDPACK_NEED_SOX asks for this test to run"; \
        if (!wvetest::haveTool(name))                                         \
            GTEST_SKIP() << name << " is not installed (.ci/setup installs it)"; \
    } while (0)

/* A mono PCM WAV file of data in one of the layouts that the programs
   meet: canonical (44-byte header), with a LIST chunk between fmt and
   data, WAVE_FORMAT_EXTENSIBLE with the PCM subformat, or with the
   placeholder sizes of a file written to a pipe. */
enum Layout { kCanonical, kList, kExtensible, kStreamed };

inline Bytes wavFile(uint32_t rate, unsigned bits, const Bytes &data, Layout layout = kCanonical,
                     unsigned channels = 1)
{
    using sndpack::put16;
    using sndpack::put32;
    using sndpack::putTag;
    const unsigned block = bits / 8 * channels;
    Bytes b;
    putTag(b, "RIFF");
    put32(b, 0);
    putTag(b, "WAVE");
    putTag(b, "fmt ");
    put32(b, layout == kExtensible ? 40 : 16);
    put16(b, layout == kExtensible ? 0xFFFE : 1);
    put16(b, channels);
    put32(b, rate);
    put32(b, rate * block);
    put16(b, block);
    put16(b, bits);
    if (layout == kExtensible) {
        static const uint8_t pcm[16] = {1, 0, 0, 0, 0, 0, 0x10, 0, 0x80, 0, 0, 0xAA, 0, 0x38, 0x9B, 0x71};
        put16(b, 22);
        put16(b, bits);
        put32(b, channels == 1 ? 4 : 3);
        b.insert(b.end(), pcm, pcm + 16);
    }
    if (layout == kList) {
        putTag(b, "LIST");
        put32(b, 26);
        putTag(b, "INFO");
        putTag(b, "ISFT");
        put32(b, 14);
        const char sw[] = "Lavf59.27.100";
        b.insert(b.end(), sw, sw + 14);
    }
    putTag(b, "data");
    put32(b, layout == kStreamed ? 0xFFFFFFFF : (uint32_t)data.size());
    b.insert(b.end(), data.begin(), data.end());
    if (data.size() % 2 && layout != kStreamed)   /* a stream's end is its data's */
        b.push_back(0);
    uint32_t size = layout == kStreamed ? 0xFFFFFFFF : (uint32_t)(b.size() - 8);
    for (int i = 0; i < 4; i++)
        b[4 + i] = (uint8_t)(size >> (8 * i));
    return b;
}

/* A 16-bit mono WAV of samples of full scale 1, clipped at 16-bit full scale. */
inline Bytes wav16(uint32_t rate, const std::vector<float> &v)
{
    Bytes d;
    for (float x : v)
        sndpack::put16(d, (unsigned)(int)lrint(std::min(32767.0, std::max(-32768.0, x * 32768.0))) & 0xFFFF);
    return wavFile(rate, 16, d);
}

/* n samples of a sine of freq Hz at rate, peak amp (of 32767), 16-bit. */
inline Bytes sine16(uint32_t rate, double freq, double amp, uint32_t n)
{
    Bytes b;
    for (uint32_t i = 0; i < n; i++)
        sndpack::put16(b, (unsigned)(int)lrint(amp * 32767 * sin(2 * M_PI * freq * i / rate)) & 0xFFFF);
    return b;
}

/* The header of a .WVE file's bytes, and whether wve info finds it valid. */
inline wvecore::SndFile headerOf(const std::string &bytes)
{
    uint8_t h[32] = {};
    for (size_t i = 0; i < 32 && i < bytes.size(); i++)
        h[i] = (uint8_t)bytes[i];
    return wvecore::getHeader(h);
}

/* "" when a and b are equal, else where they part. */
inline std::string differ(const std::string &a, const std::string &b)
{
    if (a == b)
        return "";
    size_t i = 0;
    while (i < a.size() && i < b.size() && a[i] == b[i])
        i++;
    return "sizes " + std::to_string(a.size()) + " and " + std::to_string(b.size()) + ", first difference at byte " +
           std::to_string(i);
}

inline bool infoValid(const std::string &file, const std::string &dir)
{
    return wveRun({"info", file}, dir).code == 0;
}

/* The raw text of a key's value in one JSON object, a nested array or
   object whole ("" when the key is missing). */
inline std::string field(const std::string &obj, const std::string &key)
{
    const size_t at = obj.find("\"" + key + "\":");
    if (at == std::string::npos)
        return "";
    size_t from = at + key.size() + 3, to = from;
    int depth = 0;
    bool str = false;
    for (; to < obj.size(); to++) {
        const char c = obj[to];
        if (str) {
            if (c == '\\')
                to++;
            else if (c == '"')
                str = false;
        } else if (c == '"')
            str = true;
        else if (c == '[' || c == '{')
            depth++;
        else if ((c == ']' || c == '}') && depth)
            depth--;
        else if ((c == ',' || c == '}') && !depth)
            break;
    }
    return obj.substr(from, to - from);
}

/* The rows of check --json: one array, an object a line; none when out
   is not such an array. */
inline std::vector<std::string> jsonRows(const std::string &out)
{
    std::vector<std::string> v;
    if (out.size() < 4 || out.substr(0, 2) != "[\n")
        return v;
    for (size_t at = 2; at < out.size() - 2;) {
        size_t end = out.find('\n', at);
        std::string o = out.substr(at, end - at);
        if (o.back() == ',')
            o.pop_back();
        v.push_back(o);
        at = end + 1;
    }
    return v;
}

/* A key's number in one JSON object; a missing key or null fails the
   test and gives NaN. */
inline double num(const std::string &obj, const std::string &key)
{
    const std::string v = field(obj, key);
    EXPECT_FALSE(v.empty() || v == "null") << key << " in " << obj;
    return v.empty() || v == "null" ? NAN : std::stod(v);
}

/* The decoded sound of a .WVE file's bytes (its header left out), of
   full scale 1. */
inline std::vector<float> decoded(const std::string &wve)
{
    std::vector<float> v;
    for (size_t i = wvecore::kHeaderSize; i < wve.size(); i++)
        v.push_back((float)(wvecore::alawDecode((uint8_t)wve[i]) / 32768.0));
    return v;
}

}  // namespace wvetest

#endif
