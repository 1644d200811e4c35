/* The companion tool's .WVE reader: `wve info --json` and `wve decode`
   (plain and --as-played) on arbitrary files, in this process.

   Input: one control byte, then the file's bytes. Bit 0 asks decode for
   --as-played, bit 1 info for its text form instead of JSON. The bytes
   become IN.WVE in a directory of this process; decode writes OUT.WAV
   beside it.

   What the file is, is worked out here from its bytes: a header (32
   bytes or more), the signature "ALawSoundFile**" with its zero, version
   4111, and Samples sample bytes; it is valid when exactly those follow.
   Then:
   - info exits 0 exactly for a valid file, else 2; its JSON line says
     "valid":true exactly then, and for a file with a header it gives the
     header's samples, silence and repeats;
   - decode succeeds (exit 0) exactly when there is a header with the
     right signature and version, no sample is missing, and the samples
     it writes (Samples, or as played (Samples + 250 Silence) Repeats)
     fit a WAV file; then OUT.WAV is a 16-bit mono 8000 Hz WAV file of
     exactly those samples, each the decoded value of its byte, the
     silence as zeros; else there is no OUT.WAV;
   - nothing else is ever left in the directory (no scratch file).
   An as-played decode that would write more than a few million samples
   is not run (its size check is, through the refusals above it). */
#include "core/alaw.h"
#include "core/header.h"
#include "commands.h"
#include "harness.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <string>
#include <vector>

using namespace wvecore;

namespace {

std::string dir, inPath, outPath;
int capture = -1;   /* standard output of the tool while it runs */

constexpr uint64_t kWavSamples = (0xFFFFFFFFull - 36) / 2;
constexpr uint64_t kDecodeCap = 1u << 21;

void cleanup()
{
    unlink(outPath.c_str());
    unlink(inPath.c_str());
    rmdir(dir.c_str());
}

/* Runs a command of the tool with its standard output captured. */
int run(int (*cmd)(int, char **), std::vector<std::string> args, std::string &out)
{
    std::vector<char *> argv;
    for (std::string &a : args)
        argv.push_back(&a[0]);
    argv.push_back(nullptr);
    fflush(stdout);
    check(ftruncate(capture, 0) == 0 && lseek(capture, 0, SEEK_SET) == 0);
    int saved = dup(1);
    check(saved >= 0 && dup2(capture, 1) == 1);
    int rc;
    {
        FuzzSignals keep;
        rc = cmd((int)args.size(), argv.data());
    }
    fflush(stdout);
    check(dup2(saved, 1) == 1);
    close(saved);
    off_t n = lseek(capture, 0, SEEK_END);
    out.assign((size_t)n, '\0');
    check(pread(capture, &out[0], (size_t)n, 0) == n);
    return rc;
}

uint32_t le32(const uint8_t *p) { return p[0] | p[1] << 8 | p[2] << 16 | (uint32_t)p[3] << 24; }

/* OUT.WAV against the samples of in (size bytes) as decoded. */
void checkWav(const uint8_t *in, const SndFile &h, bool asPlayed, uint64_t made)
{
    int fd = open(outPath.c_str(), O_RDONLY);
    check(fd >= 0);
    struct stat st;
    check(fstat(fd, &st) == 0 && (uint64_t)st.st_size == 44 + 2 * made);
    std::vector<uint8_t> w((size_t)st.st_size);
    check(pread(fd, w.data(), w.size(), 0) == (ssize_t)w.size());
    close(fd);
    static const uint8_t fmt[] = {'W', 'A', 'V', 'E', 'f', 'm', 't', ' ', 16, 0, 0, 0, 1, 0, 1, 0,
                                  0x40, 0x1F, 0, 0, 0x80, 0x3E, 0, 0, 2, 0, 16, 0, 'd', 'a', 't', 'a'};
    check(memcmp(w.data(), "RIFF", 4) == 0 && le32(&w[4]) == 36 + 2 * made);
    check(memcmp(&w[8], fmt, sizeof fmt) == 0 && le32(&w[40]) == 2 * made);
    const uint8_t *p = &w[44];
    unsigned times = asPlayed ? h.Repeats : 1;
    for (unsigned t = 0; t < times; t++) {
        for (uint32_t i = 0; i < h.Samples; i++, p += 2)
            check((int16_t)(p[0] | p[1] << 8) == alawDecode(in[kHeaderSize + i]));
        if (asPlayed)
            for (uint64_t i = 0; i < 250 * (uint64_t)h.SilenceInTicks; i++, p += 2)
                check(p[0] == 0 && p[1] == 0);
    }
    check(p == w.data() + w.size());
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    dir = fuzzWorkDir("WR");
    inPath = dir + "/IN.WVE";
    outPath = dir + "/OUT.WAV";
    atexit(cleanup);
    capture = memfd_create("wve-out", 0);
    check(capture >= 0);
    /* The decoder's values: the value of every byte the encoder can give
       (those within full scale) encodes to that byte again. */
    for (int b = 0; b < 256; b++) {
        int v = alawDecode((uint8_t)b);
        if (v > -32768 && v < 32767)
            check(acompand(v / 16) == b);
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1 || size > 65536)
        return 0;
    uint8_t ctl = data[0];
    const uint8_t *in = data + 1;
    size_t n = size - 1;
    unlink(inPath.c_str());
    int fd = open(inPath.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
    check(fd >= 0 && write(fd, in, n) == (ssize_t)n && close(fd) == 0);

    bool header = n >= kHeaderSize;
    SndFile h{};
    bool sig = false, ver = false;
    if (header) {
        h = getHeader(in);
        sig = memcmp(in, "ALawSoundFile**", 16) == 0;
        ver = (in[16] | in[17] << 8) == 4111;
    }
    bool valid = header && sig && ver && n - kHeaderSize == h.Samples;

    std::string out;
    bool json = !(ctl & 2);
    std::vector<std::string> info = {"wve", "info", inPath};
    if (json)
        info.insert(info.begin() + 2, "--json");
    int rc = run(wvetool::cmdInfo, info, out);
    check(rc == (valid ? 0 : 2));
    if (json) {
        check(!out.empty() && out.back() == '\n' && out.find('\n') == out.size() - 1);
        check((out.find("\"valid\":true,") != std::string::npos) == valid);
        if (header && sig) {
            char f[96];
            snprintf(f, sizeof f, "\"version\":%u,\"samples\":%u,\"silence\":%u,\"repeats\":%u,",
                     h.Version, h.Samples, h.SilenceInTicks, h.Repeats);
            check(out.find(f) != std::string::npos);
        }
    } else {
        check(out.compare(0, inPath.size() + 2, inPath + ": ") == 0);
    }

    bool asPlayed = ctl & 1;
    uint64_t made = 0;
    if (header)
        made = asPlayed ? (h.Samples + 250 * (uint64_t)h.SilenceInTicks) * h.Repeats : h.Samples;
    bool decodable = header && sig && ver && n - kHeaderSize >= h.Samples && made <= kWavSamples;
    if (!(decodable && made > kDecodeCap)) {
        std::vector<std::string> dec = {"wve", "decode", "-q", "-o", outPath, inPath};
        if (asPlayed)
            dec.push_back("--as-played");
        rc = run(wvetool::cmdDecode, dec, out);
        check(rc == (decodable ? 0 : 2));
        struct stat st;
        check((stat(outPath.c_str(), &st) == 0) == decodable);
        if (decodable)
            checkWav(in, h, asPlayed, made);
    }
    for (const std::string &e : fuzzEntries(dir))
        check(e == "IN.WVE" || e == "OUT.WAV");
    unlink(outPath.c_str());
    return 0;
}
