/* The converters end to end: WAV files made here, the built programs run
   in temporary directories, standard output, standard error, exit code
   and the output file compared byte for byte. */
#include <gtest/gtest.h>
#include <elf.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <algorithm>
#include <random>
#include "sndpack_run.h"

using namespace sndpack;

namespace {

const std::string BANNER =
    "Sndpack V1.20F (23/06/93) - WAV to A-law sound file converter, by the Sndpack developers\r\n";
const std::string DONE = "*** Coverted O.K. ***\r\n";
const std::string FAILED = "Program terminated abnormally\r\n";

std::string fmt(const char *f, ...)
{
    char b[300];
    va_list ap;
    va_start(ap, f);
    vsnprintf(b, sizeof b, f, ap);
    va_end(ap);
    return b;
}

/* The count a header declares: the next multiple of 1024 above the
   8000/rate share of the data, or above the samples made when the
   conversion makes more. */
uint32_t declared(uint32_t dataLen, uint32_t rate, unsigned bits, uint64_t made)
{
    uint64_t n = (uint64_t)dataLen * 8000 / rate;
    if (bits == 16)
        n >>= 1;
    if (made > (n / 1024 + 1) * 1024)
        n = made;
    return (uint32_t)((n / 1024 + 1) * 1024);
}

/* The samples the conversion makes from n input samples, counted one
   output sample at a time: output k ends on input sample
   k z + floor(k r / 1000) + z + 1, which must lie before n. */
uint64_t made(uint64_t n, uint32_t rate)
{
    const uint64_t con = rate / 8, z = con / 1000, r = con % 1000;
    uint64_t k = 0;
    while (k * z + k * r / 1000 + z + 1 < n)
        k++;
    return k;
}

std::string summary(uint32_t samples, unsigned silence, uint32_t fill, unsigned repeats,
                    bool brief)
{
    uint64_t t = (samples + silence * 250ull) / 80, total = t * repeats;
    std::string s;
    if (!brief)
        s = fmt("Samples        = %u(dec),%X(hex) samples\r\n", samples, samples) +
            fmt("Silence        = %u(dec),%X(hex) 1/32ths of a second\r\n", silence, silence) +
            fmt("Silence at end = %u(dec) samples, %ums\r\n", fill, fill >> 3) +
            fmt("Repeats        = %u(dec)\r\n", repeats) +
            fmt("Single time    = %llu.%02u seconds\r\n", (unsigned long long)(t / 100),
                (unsigned)(t % 100));
    return s + fmt("Total time     = %llu.%02u seconds\r\n", (unsigned long long)(total / 100),
                   (unsigned)(total % 100));
}

Bytes header(uint32_t samples, unsigned silence, unsigned repeats)
{
    const char sig[16] = "ALawSoundFile**";
    Bytes h(sig, sig + 16);
    put16(h, 4111);
    put32(h, samples);
    put16(h, silence);
    put16(h, repeats);
    h.resize(32, 0);
    return h;
}

/* The names in a directory, sorted. */
std::vector<std::string> listing(const TempDir &dir)
{
    std::vector<std::string> names;
    for (auto &e : std::filesystem::directory_iterator(dir.path))
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

Bytes constant8(uint8_t v, size_t n) { return Bytes(n, v); }

Bytes constant16(int v, size_t n) { return samples16(std::vector<int>(n, v)); }

Bytes noise(size_t n, unsigned seed)
{
    std::mt19937 g(seed);
    Bytes b(n);
    for (auto &x : b)
        x = (uint8_t)g();
    return b;
}

Wav wav(uint32_t rate, unsigned bits, const Bytes &data)
{
    Wav w;
    w.rate = rate;
    w.bits = bits;
    w.data = data;
    return w;
}

/* A conversion that succeeds. conv: the converted bytes expected
   (empty: from the reference model). */
struct Ok {
    const char *what;
    Wav w;
    std::vector<std::string> args;
    bool alt;
    Bytes conv;
    unsigned silence, repeats;
    bool brief;
    const char *warning;
};

void expectConversion(const Ok &c)
{
    SCOPED_TRACE(c.what);
    TempDir dir;
    writeBytes(dir.at("in.wav"), c.w.bytes());
    std::vector<std::string> args = c.args;
    args.push_back("in");
    Result r = run(program(c.alt), args, dir.path);

    Bytes conv = c.conv.empty() ? reference(c.w.data, c.w.rate, c.w.bits) : c.conv;
    uint32_t samples = declared((uint32_t)c.w.data.size(), c.w.rate, c.w.bits, conv.size());
    ASSERT_LE(conv.size(), samples);
    uint32_t fill = samples - (uint32_t)conv.size();
    Bytes file = header(samples, c.silence, c.repeats);
    file.insert(file.end(), conv.begin(), conv.end());
    file.resize(32 + samples, 0x55);

    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.err, BANNER + c.warning + (c.brief ? "" : DONE));
    EXPECT_EQ(r.out, "Converting " + dir.dos() + "IN.WAV to " + dir.dos() + "IN.WVE\r\n" +
                     summary(samples, c.silence, fill, c.repeats, c.brief));
    EXPECT_EQ(readBytes(dir.at("IN.WVE")), file);
    EXPECT_EQ(readBytes(dir.at("in.wav")), c.w.bytes());
}

/* Every converted byte the same: as many as the conversion makes. */
Bytes same(const Wav &w, uint8_t b)
{
    return Bytes(reference(w.data, w.rate, w.bits).size(), b);
}

std::vector<int> alternating()
{
    std::vector<int> v;
    for (int i = 1; i <= 6; i++) {
        v.push_back(1000 * i);
        v.push_back(-1000 * i);
    }
    return v;
}

}  // namespace

TEST(WveE2E, Conversions)
{
    Wav list = wav(11025, 8, constant8(0x80, 100));
    list.before = chunk("LIST", 26);
    Wav fmt18 = wav(22050, 16, noise(5000, 1));
    fmt18.fmtLen = 18;
    Wav fmtBig = wav(11025, 8, noise(3000, 2));
    fmtBig.fmtLen = 16 + 20000;        /* more extra bytes than the input buffer */
    Wav odd = wav(44100, 16, noise(4001, 3));
    Wav oddShort = odd;
    oddShort.riff = (long)odd.bytes().size() - 8 - 1;
    Wav oddNoPad = wav(11025, 8, noise(4001, 4));
    oddNoPad.pad = false;
    oddNoPad.riff = (long)oddNoPad.bytes().size() - 8;

    const Ok rows[] = {
        {"11025 Hz 8-bit bytes", wav(11025, 8, {138, 148, 158, 168, 178, 188, 198, 208}), {},
         false, {0x6C, 0x1C, 0x06, 0x0F, 0x35}, 0, 1, false, ""},
        {"44100 Hz 16-bit values", wav(44100, 16, samples16(alternating())), {}, false,
         {0x5D, 0x4D}, 0, 1, false, ""},
        {"8-bit 0x00", wav(11025, 8, constant8(0x00, 50)), {}, false,
         same(wav(11025, 8, constant8(0x00, 50)), 0xA5), 0, 1,
         false, ""},
        {"8-bit 0xFF", wav(11025, 8, constant8(0xFF, 50)), {}, false,
         same(wav(11025, 8, constant8(0xFF, 50)), 0x3A), 0, 1,
         false, ""},
        {"8-bit 0x80", wav(11025, 8, constant8(0x80, 50)), {}, false,
         same(wav(11025, 8, constant8(0x80, 50)), 0x55), 0, 1,
         false, ""},
        {"16-bit -32768", wav(44100, 16, constant16(-32768, 60)), {}, false,
         same(wav(44100, 16, constant16(-32768, 60)), 0xA5), 0,
         1, false, ""},
        {"16-bit 32767", wav(44100, 16, constant16(32767, 60)), {}, false,
         same(wav(44100, 16, constant16(32767, 60)), 0x3A), 0, 1,
         false, ""},
        {"16-bit -1", wav(44100, 16, constant16(-1, 60)), {}, false,
         same(wav(44100, 16, constant16(-1, 60)), 0x55), 0, 1,
         false, ""},
        {"16-bit -15", wav(44100, 16, constant16(-15, 60)), {}, false,
         same(wav(44100, 16, constant16(-15, 60)), 0x55), 0, 1,
         false, ""},
        {"16-bit -17", wav(44100, 16, constant16(-17, 60)), {}, false,
         same(wav(44100, 16, constant16(-17, 60)), 0xD5), 0, 1,
         false, ""},
        {"one second 8-bit", wav(11025, 8, constant8(0x80, 11025)), {}, false, {}, 0, 1, false,
         ""},
        {"-R3 -S32", wav(11025, 8, constant8(0x80, 11025)), {"-R3", "-S32"}, false, {}, 32, 3,
         false, ""},
        {"-S263", wav(11025, 8, constant8(0x80, 11025)), {"-S263"}, false, {}, 263, 1, false,
         ""},
        /* 204,924 hundredths a play, 65535 plays: past 32 bits */
        {"-R65535 -S65535", wav(11025, 8, constant8(0x80, 11025)), {"-R65535", "-S65535"}, false,
         {}, 65535, 65535, false, ""},
        {"-R1 -S0", wav(11025, 8, constant8(0x80, 11025)), {"-R1", "-S0"}, false, {}, 0, 1, false,
         ""},
        {"one second 16-bit at 11025", wav(11025, 16, noise(22050, 5)), {}, false, {}, 0, 1,
         false, ""},
        {"empty data", wav(11025, 8, {}), {}, false, {}, 0, 1, false, ""},
        {"data below z + 2 samples", wav(44100, 16, constant16(100, 6)), {}, false, {}, 0, 1,
         false, ""},
        {"-B", wav(11025, 8, constant8(0x80, 11025)), {"-B"}, false, {}, 0, 1, true, ""},
        {"-R0", wav(11025, 8, constant8(0x80, 100)), {"-R0"}, false, {}, 0, 1, false, ""},
        {"-R", wav(11025, 8, constant8(0x80, 100)), {"-R"}, false, {}, 0, 1, false, ""},
        {"-R0x10 -s010", wav(11025, 8, constant8(0x80, 100)), {"-R0x10", "-s010"}, false, {},
         8, 16, false, ""},
        {"-R-1", wav(11025, 8, constant8(0x80, 100)), {"-R-1"}, false, {}, 0, 65535, false, ""},
        {"LIST before fmt", list, {}, false, {}, 0, 1, false, ""},
        {"fmt of 18", fmt18, {}, false, {}, 0, 1, false, ""},
        {"fmt of 20016", fmtBig, {}, false, {}, 0, 1, false, ""},
        {"odd 16-bit data, RIFF counts the pad", odd, {}, false, {}, 0, 1, false, ""},
        {"odd data, RIFF without the pad", oddShort, {}, false, {}, 0, 1, false,
         "Header lengths do not add up\r\n"},
        {"odd data, no pad byte at all", oddNoPad, {}, false, {}, 0, 1, false,
         "Header lengths do not add up\r\n"},
        {"44100 Hz 8-bit", wav(44100, 8, noise(30000, 6)), {}, false, {}, 0, 1, false, ""},
        {"22050 Hz 8-bit", wav(22050, 8, noise(30000, 7)), {}, false, {}, 0, 1, false, ""},
        {"11025 Hz 16-bit", wav(11025, 16, noise(30000, 8)), {}, false, {}, 0, 1, false, ""},
        {"alt 44100 Hz 16-bit", wav(44100, 16, noise(30000, 9)), {}, true, {}, 0, 1, false, ""},
        {"alt 22000 Hz 8-bit", wav(22000, 8, noise(30000, 10)), {}, true, {}, 0, 1, false, ""},
        {"alt 11000 Hz 16-bit", wav(11000, 16, noise(30000, 11)), {}, true, {}, 0, 1, false,
         ""},
    };
    for (const Ok &c : rows)
        expectConversion(c);
}

/* A constant 16-bit input of 16 x scales back to exactly x, so each
   worked value of the A-law encoding comes out as the whole output. */
TEST(WveE2E, AlawWorkedValues)
{
    const struct { int x; uint8_t b; } t[] = {
        {0, 0x55}, {1, 0x55}, {2, 0x54}, {31, 0x5A}, {32, 0x45}, {64, 0x75}, {100, 0x7C},
        {1000, 0x0A}, {2047, 0x3A}, {-1, 0xD5}, {-2, 0xD4}, {-32, 0xC5}, {-100, 0xFC},
        {-1000, 0x8A}, {-2048, 0xA5},
    };
    for (auto &c : t) {
        Wav w = wav(44100, 16, constant16(16 * c.x, 40));
        expectConversion({fmt("x = %d", c.x).c_str(), w, {}, false, same(w, c.b), 0, 1, false, ""});
    }
}

/* Many blocks of 8192 bytes give the bytes of one pass over the whole
   data: the carried samples and weight continue the sequence. */
TEST(WveE2E, BlocksJoinSeamlessly)
{
    struct { uint32_t rate; unsigned bits; bool alt; } t[] = {
        {44100, 16, false}, {22050, 16, false}, {11025, 8, false}, {44100, 8, false},
        {22000, 16, true}, {11000, 8, true},
    };
    for (auto &c : t) {
        SCOPED_TRACE(fmt("%u Hz %u-bit", c.rate, c.bits));
        expectConversion({"blocks", wav(c.rate, c.bits, noise(8192 * 7 + 4097, c.rate + c.bits)),
                          {}, c.alt, {}, 0, 1, false, ""});
    }
}

/* Where the conversion makes more samples than the 8000/rate share
   rounded up to 1024 (its step is a hair short of the true ratio), the
   count grows to the next multiple of 1024 above them: every sample is
   kept and the rest is filled. The first such length above 60000 bytes
   at 44100 Hz, and a 16-bit one. */
TEST(WveE2E, NoSampleIsDropped)
{
    for (unsigned bits : {8u, 16u}) {
        SCOPED_TRACE(bits);
        const uint64_t con = 44100 / 8, z = con / 1000, rem = con % 1000;
        size_t len = 0;
        uint64_t k = 0;
        for (size_t n = 60000; n < 400000 && !len; n++) {
            while (k * z + k * rem / 1000 + z + 1 < n)
                k++;
            if (k > (uint64_t)n * 8000 / 44100 / 1024 * 1024 + 1024)
                len = n;
        }
        ASSERT_NE(len, 0u);
        Wav w = wav(44100, bits, noise(len * bits / 8, 12));
        Bytes conv = reference(w.data, 44100, bits);
        ASSERT_EQ(conv.size(), made(len, 44100));
        uint32_t samples = declared((uint32_t)w.data.size(), 44100, bits, conv.size());
        ASSERT_GT(samples, conv.size());
        ASSERT_EQ(samples, ((uint64_t)len * 8000 / 44100 / 1024 + 2) * 1024);

        TempDir dir;
        writeBytes(dir.at("in.wav"), w.bytes());
        Result r = run(program(), {"in"}, dir.path);
        Bytes file = header(samples, 0, 1);
        file.insert(file.end(), conv.begin(), conv.end());
        file.resize(32 + samples, 0x55);
        EXPECT_EQ(r.code, 0);
        EXPECT_EQ(r.err, BANNER + DONE);
        EXPECT_EQ(r.out, "Converting " + dir.dos() + "IN.WAV to " + dir.dos() + "IN.WVE\r\n" +
                         summary(samples, 0, samples - (uint32_t)conv.size(), 1, false));
        EXPECT_EQ(readBytes(dir.at("IN.WVE")), file);
    }
}

/* Thirty minutes at 11025 Hz: 14,401,305 samples, 793 more than the
   count the 8000/rate share gives; all are kept. */
TEST(WveE2E, HalfAnHourKeepsEverySample)
{
    const uint32_t len = 11025 * 60 * 30;
    TempDir dir;
    Wav w = wav(11025, 8, constant8(0x00, len));
    writeBytes(dir.at("in.wav"), w.bytes());
    Result r = run(program(), {"in"}, dir.path);
    const uint64_t k = made(len, 11025);
    ASSERT_EQ(k, 14401305u);
    const uint32_t samples = declared(len, 11025, 8, k);
    ASSERT_EQ(samples, 14401536u);
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.out, "Converting " + dir.dos() + "IN.WAV to " + dir.dos() + "IN.WVE\r\n" +
                     summary(samples, 0, samples - (uint32_t)k, 1, false));
    Bytes file = readBytes(dir.at("IN.WVE"));
    ASSERT_EQ(file.size(), 32u + samples);
    EXPECT_EQ(Bytes(file.begin(), file.begin() + 32), header(samples, 0, 1));
    Bytes body(file.begin() + 32, file.end());
    Bytes want(k, 0xA5);
    want.resize(samples, 0x55);
    EXPECT_TRUE(body == want) << "the converted samples, then the fill";
}

/* An input of over 70 minutes: the declared count needs more than 16 bits
   of blocks. The data is a sparse run of zero bytes. */
TEST(WveE2E, InputLongerThanSeventyMinutes)
{
    const uint32_t len = 46300000;     /* 8-bit at 11025 Hz: n above 33,553,408 */
    TempDir dir;
    Wav w = wav(11025, 8, {});
    w.dataLen = len;
    w.riff = 36 + len;
    writeBytes(dir.at("in.wav"), w.bytes());
    ASSERT_EQ(truncate(dir.at("in.wav").c_str(), 44 + len), 0);
    Result r = run(program(), {"-b", "in"}, dir.path);
    const uint64_t k = made(len, 11025);
    uint32_t samples = declared(len, 11025, 8, k);
    ASSERT_GT(samples, 32767u * 1024);
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.err, BANNER);
    uint32_t t = samples / 80;
    EXPECT_EQ(r.out, "Converting " + dir.dos() + "IN.WAV to " + dir.dos() + "IN.WVE\r\n" +
                     fmt("Total time     = %u.%02u seconds\r\n", t / 100, t % 100));
    Bytes file = readBytes(dir.at("IN.WVE"));
    ASSERT_EQ(file.size(), 32u + samples);
    EXPECT_EQ(Bytes(file.begin(), file.begin() + 32), header(samples, 0, 1));
    EXPECT_EQ(file[32], 0xA5);
    EXPECT_EQ(file[32 + k - 1], 0xA5);   /* every sample converted, then the fill */
    EXPECT_EQ(file[32 + k], 0x55);
}

namespace {

/* A run that is refused. out and err: what follows the "Converting"
   line and the banner. No output is left, nor a scratch file. */
struct Bad {
    const char *what;
    Bytes file;
    bool alt;
    int code;
    std::string err, out;
};

std::string failed(const char *step, const char *text)
{
    return std::string("\r\n") + step + " failed" + (text ? std::string(" - ") + text : "") +
           "\r\n" + FAILED;
}

Bytes truncated(Bytes b, size_t n)
{
    b.resize(n);
    return b;
}

}  // namespace

TEST(WveE2E, RefusedInputs)
{
    Wav stereo = wav(11025, 8, constant8(0x80, 100));
    stereo.channels = 2;
    Wav tag3 = wav(11025, 8, constant8(0x80, 100));
    tag3.tag = 3;
    Wav fact = wav(11025, 8, constant8(0x80, 100));
    fact.after = chunk("fact", 4);
    Wav strange = wav(11025, 8, constant8(0x80, 100));
    strange.byteRate = 22050;
    Wav b24 = wav(44100, 24, Bytes(300, 0));
    Wav b32 = wav(44100, 32, Bytes(300, 0));
    Wav fmt14 = wav(11025, 8, constant8(0x80, 100));
    fmt14.fmtLen = 14;
    Wav beyond = wav(11025, 8, constant8(0x80, 100));
    beyond.before = chunk("LIST", 5000, 10);
    Wav huge = wav(11025, 8, constant8(0x80, 100));
    huge.before = chunk("JUNK", 0xFFFFFFF8u, 0);
    Wav huge2 = wav(11025, 8, constant8(0x80, 100));
    huge2.before = chunk("JUNK", 0x80000000u, 0);
    Wav fmtHuge = wav(11025, 8, constant8(0x80, 100));
    fmtHuge.fmtLen = 16;
    Bytes fmtHugeBytes = fmtHuge.bytes();
    fmtHugeBytes[16] = 0x10; fmtHugeBytes[17] = 0; fmtHugeBytes[18] = 0; fmtHugeBytes[19] = 0x80;
    Bytes whole = wav(11025, 8, constant8(0x80, 20000)).bytes();
    Bytes noFmt;
    putTag(noFmt, "RIFF");
    put32(noFmt, 4);
    putTag(noFmt, "WAVE");
    Bytes notRiff = whole;
    notRiff[0] = 'X';
    Bytes notWave = whole;
    notWave[8] = 'X';

    const std::string readFail = failed("Reading .WAV file", "Read past end of file");
    const Bad rows[] = {
        {"not RIFF", notRiff, false, 1, "Bad file format [1]\r\n", ""},
        {"not WAVE", notWave, false, 1, "Bad file format [2]\r\n", ""},
        {"fact after fmt", fact.bytes(), false, 1, "Bad file format [3]\r\n", ""},
        {"stereo", stereo.bytes(), false, 1, "Unexpected channel: 2\r\n", ""},
        {"format tag 3", tag3.bytes(), false, 1, "Unexpected format tag: 3\r\n", ""},
        {"48000 Hz", wav(48000, 16, {}).bytes(), false, 1, "Unexpected sample rate: 48000\r\n",
         ""},
        {"96000 Hz", wav(96000, 16, {}).bytes(), false, 1, "Unexpected sample rate: 30464\r\n",
         ""},
        {"22000 Hz in sndpack", wav(22000, 8, {}).bytes(), false, 1,
         "Unexpected sample rate: 22000\r\n", ""},
        {"11000 Hz in sndpack", wav(11000, 8, {}).bytes(), false, 1,
         "Unexpected sample rate: 11000\r\n", ""},
        {"22050 Hz in sndpack-alt", wav(22050, 8, {}).bytes(), true, 1,
         "Unexpected sample rate: 22050\r\n", ""},
        {"11025 Hz in sndpack-alt", wav(11025, 8, {}).bytes(), true, 1,
         "Unexpected sample rate: 11025\r\n", ""},
        {"24-bit", b24.bytes(), false, 1, "Unexpected data size: 24\r\n", ""},
        {"32-bit", b32.bytes(), false, 1, "Unexpected data size: 32\r\n", ""},
        {"byte rate", strange.bytes(), false, 3, "", failed("Strange sample rates", nullptr)},
        {"shorter than its header", truncated(whole, 30), false, 3, "", readFail},
        {"no fmt chunk", noFmt, false, 3, "", readFail},
        {"chunk past the end", beyond.bytes(), false, 3, "", readFail},
        {"chunk of 0xFFFFFFF8", huge.bytes(), false, 3, "", readFail},
        {"chunk of 2^31", huge2.bytes(), false, 3, "", readFail},
        {"fmt of 14", fmt14.bytes(), false, 3, "", readFail},
        {"fmt of 2^31 + 16", fmtHugeBytes, false, 3, "", readFail},
        {"data cut short", truncated(whole, 44 + 10000), false, 3, "", readFail},
        {"empty file", {}, false, 3, "", readFail},
    };
    for (const Bad &c : rows) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        writeBytes(dir.at("in.wav"), c.file);
        Result r = run(program(c.alt), {"in"}, dir.path);
        EXPECT_EQ(r.code, c.code);
        EXPECT_EQ(r.err, BANNER + c.err);
        EXPECT_EQ(r.out, "Converting " + dir.dos() + "IN.WAV to " + dir.dos() + "IN.WVE\r\n" +
                         c.out);
        EXPECT_EQ(listing(dir), (std::vector<std::string>{"in.wav"}));   /* nothing left behind */
    }
}

/* A cut data chunk fails the run after the first block has been
   written: an earlier output of that name stays as it was, and nothing
   else is left in the directory. */
TEST(WveE2E, FailureLeavesTheOutputUntouched)
{
    TempDir dir;
    Wav w = wav(11025, 8, noise(20000, 13));
    Bytes b = w.bytes();
    b.resize(44 + 10000);
    writeBytes(dir.at("in.wav"), b);
    const Bytes old = header(1024, 0, 1);
    writeBytes(dir.at("IN.WVE"), old);
    Result r = run(program(), {"in"}, dir.path);
    EXPECT_EQ(r.code, 3);
    EXPECT_EQ(readBytes(dir.at("IN.WVE")), old);
    EXPECT_EQ(listing(dir), (std::vector<std::string>{"IN.WVE", "in.wav"}));
}

TEST(WveE2E, FileNames)
{
    Bytes in = wav(11025, 8, constant8(0x80, 100)).bytes();
    const uint32_t fill = 1024 - (uint32_t)reference(constant8(0x80, 100), 11025, 8).size();
    const std::string tail = summary(1024, 0, fill, 1, false);
    {
        SCOPED_TRACE("-oout in");
        TempDir dir;
        writeBytes(dir.at("in.wav"), in);
        Result r = run(program(), {"-oout", "in"}, dir.path);
        EXPECT_EQ(r.code, 0);
        EXPECT_EQ(r.out, "Converting " + dir.dos() + "IN.WAV to " + dir.dos() + "OUT.WVE\r\n" + tail);
        EXPECT_EQ(readBytes(dir.at("OUT.WVE")).size(), 32u + 1024);
    }
    {
        SCOPED_TRACE("full name in another directory, output beside it");
        TempDir dir, other;
        ASSERT_EQ(mkdir(other.at("snd").c_str(), 0700), 0);
        writeBytes(other.at("snd/in.wav"), in);
        std::string name = other.dos() + "SND\\IN.WAV";
        Result r = run(program(), {name}, dir.path);
        EXPECT_EQ(r.code, 0);
        EXPECT_EQ(r.out, "Converting " + name + " to " + other.dos() + "SND\\IN.WVE\r\n" + tail);
        EXPECT_EQ(readBytes(other.at("snd/IN.WVE")).size(), 32u + 1024);
        EXPECT_NE(access(dir.at("IN.WVE").c_str(), F_OK), 0);
    }
    {
        SCOPED_TRACE("an extension of its own, and an output with a directory");
        TempDir dir;
        ASSERT_EQ(mkdir(dir.at("OUT").c_str(), 0700), 0);
        writeBytes(dir.at("in.snd"), in);
        std::string out = dir.dos() + "OUT\\X.AL";
        Result r = run(program(), {"in.snd", "-o" + out}, dir.path);
        EXPECT_EQ(r.code, 0);
        EXPECT_EQ(r.out, "Converting " + dir.dos() + "IN.SND to " + out + "\r\n" + tail);
        EXPECT_EQ(readBytes(dir.at("OUT/X.AL")).size(), 32u + 1024);
    }
    {
        SCOPED_TRACE("an output directory without a name: the input's name in it");
        TempDir dir;
        ASSERT_EQ(mkdir(dir.at("SUB").c_str(), 0700), 0);
        writeBytes(dir.at("in.wav"), in);
        Result r = run(program(), {"-O" + dir.dos() + "SUB\\", "in"}, dir.path);
        EXPECT_EQ(r.code, 0);
        EXPECT_EQ(r.out, "Converting " + dir.dos() + "IN.WAV to " + dir.dos() + "SUB\\IN.WVE\r\n" +
                         tail);
        EXPECT_EQ(readBytes(dir.at("SUB/IN.WVE")).size(), 32u + 1024);
        EXPECT_EQ(listing(dir), (std::vector<std::string>{"SUB", "in.wav"}));
    }
    {
        SCOPED_TRACE("-O with no name");
        TempDir dir;
        writeBytes(dir.at("in.wav"), in);
        Result r = run(program(), {"-O", "in"}, dir.path);
        EXPECT_EQ(r.code, 3);
        EXPECT_EQ(r.err, BANNER);
        EXPECT_EQ(r.out, failed("Parse .WVE file name", "Invalid file name"));
        EXPECT_EQ(listing(dir), (std::vector<std::string>{"in.wav"}));
    }
    {
        SCOPED_TRACE("a name that is not 8.3");
        TempDir dir;
        writeBytes(dir.at("longname1.wav"), in);
        Result r = run(program(), {"longname1"}, dir.path);
        EXPECT_EQ(r.code, 3);
        EXPECT_EQ(r.err, BANNER);
        EXPECT_EQ(r.out, failed("Parse .WAV file name", "Invalid file name"));
    }
    {
        SCOPED_TRACE("an output name that is not 8.3");
        TempDir dir;
        writeBytes(dir.at("in.wav"), in);
        Result r = run(program(), {"in", "-olongname1"}, dir.path);
        EXPECT_EQ(r.code, 3);
        EXPECT_EQ(r.out, failed("Parse .WVE file name", "Invalid file name"));
    }
}

/* Names with '/', which the host takes as a separator as it takes '\\':
   the parse leaves it in the name, so the output's directory is where
   the host resolves the name, and the scratch file is made there. Inputs
   and outputs, alone and mixed with backslashes, convert with the
   messages and bytes they always had. */
TEST(WveE2E, NamesWithSlashes)
{
    Bytes in = wav(11025, 8, noise(3000, 7)).bytes();
    struct Case {
        std::vector<std::string> args;
        std::string shownIn, shownOut, made;   // shown: a leading '+' is the directory's DOS form
    };
    const Case cases[] = {
        {{"SUB/IN", "-B"}, "+SUB/IN.WAV", "+SUB/IN.WVE", "SUB/IN.WVE"},
        {{"sub2/in", "-B"}, "+SUB2/IN.WAV", "+SUB2/IN.WVE", "sub2/IN.WVE"},
        {{"-OSUB/OUT", "SUB\\IN", "-B"}, "C:SUB\\IN.WAV", "+SUB/OUT.WVE", "SUB/OUT.WVE"},
        {{"-OSUB\\D/O", "sub2/in", "-B"}, "+SUB2/IN.WAV", "C:SUB\\D/O.WVE", "SUB/D/O.WVE"},
        {{"-osub2\\x", "sub/in", "-B"}, "+SUB/IN.WAV", "C:SUB2\\X.WVE", "sub2/X.WVE"},
        {{"-OSUB/D/", "SUB/IN", "-B"}, "+SUB/IN.WAV", "+SUB/D/.WVE", "SUB/D/.WVE"},
    };
    TempDir plain;
    writeBytes(plain.at("IN.WAV"), in);
    ASSERT_EQ(run(program(), {"IN"}, plain.path).code, 0);
    const Bytes want = readBytes(plain.at("IN.WVE"));
    const uint32_t made = (uint32_t)reference(noise(3000, 7), 11025, 8).size();
    const uint32_t samples = (made + 1023) / 1024 * 1024;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.args.front());
        TempDir dir;
        for (const char *d : {"SUB", "SUB/D", "sub2"})
            ASSERT_EQ(mkdir(dir.at(d).c_str(), 0755), 0);
        writeBytes(dir.at("SUB/IN.WAV"), in);
        writeBytes(dir.at("sub2/in.wav"), in);
        auto shown = [&](const std::string &n) { return n[0] == '+' ? dir.dos() + n.substr(1) : n; };
        Result r = run(program(), c.args, dir.path);
        EXPECT_EQ(r.code, 0) << r.out;
        EXPECT_EQ(r.err, BANNER);
        EXPECT_EQ(r.out, "Converting " + shown(c.shownIn) + " to " + shown(c.shownOut) + "\r\n" +
                             summary(samples, 0, samples - made, 1, true));
        EXPECT_EQ(readBytes(dir.at(c.made)), want);
        for (const char *d : {"", "/SUB", "/SUB/D", "/sub2"})
            for (auto &e : std::filesystem::directory_iterator(dir.path + d))
                EXPECT_NE(e.path().filename().string().rfind("SNDP", 0), 0u) << e.path();
    }
}

/* The output may never replace the input it is reading: by name or
   through a link, the create is refused and the input stays whole. */
TEST(WveE2E, OutputNamingTheInputIsRefused)
{
    Bytes in = wav(11025, 8, noise(5000, 14)).bytes();
    const std::string denied = failed("Creating .WVE file", "Access to file denied");
    {
        TempDir dir;
        writeBytes(dir.at("IN.WAV"), in);
        Result r = run(program(), {"-oin.wav", "in"}, dir.path);
        EXPECT_EQ(r.code, 3);
        EXPECT_EQ(r.out, "Converting " + dir.dos() + "IN.WAV to " + dir.dos() + "IN.WAV\r\n" +
                         denied);
        EXPECT_EQ(readBytes(dir.at("IN.WAV")), in);
    }
    {
        TempDir dir;
        writeBytes(dir.at("in.wav"), in);
        ASSERT_EQ(link(dir.at("in.wav").c_str(), dir.at("IN.WVE").c_str()), 0);
        Result r = run(program(), {"in"}, dir.path);
        EXPECT_EQ(r.code, 3);
        EXPECT_EQ(r.out, "Converting " + dir.dos() + "IN.WAV to " + dir.dos() + "IN.WVE\r\n" +
                         denied);
        EXPECT_EQ(readBytes(dir.at("in.wav")), in);
    }
}

TEST(WveE2E, MissingInput)
{
    TempDir dir;
    Result r = run(program(true), {"absent"}, dir.path);
    EXPECT_EQ(r.code, 3);
    EXPECT_EQ(r.err, BANNER);
    EXPECT_EQ(r.out, "Converting " + dir.dos() + "ABSENT.WAV to " + dir.dos() + "ABSENT.WVE\r\n" +
                     failed("Opening .WAV file", "File does not exist"));
}

/* The sample the README converts. */
TEST(WveE2E, ShippedSample)
{
    TempDir dir;
    Bytes in = readBytes(KELP_SOURCE_DIR "/samples/chime.wav");
    ASSERT_GT(in.size(), 44u);
    writeBytes(dir.at("chime.wav"), in);
    Result r = run(program(), {"chime"}, dir.path);
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.err, BANNER + DONE);
    Bytes data(in.begin() + 44, in.end());
    Bytes conv = reference(data, 11025, 8);
    uint32_t samples = declared((uint32_t)data.size(), 11025, 8, conv.size());
    Bytes want = header(samples, 0, 1);
    want.insert(want.end(), conv.begin(), conv.end());
    want.resize(32 + samples, 0x55);
    EXPECT_EQ(readBytes(dir.at("CHIME.WVE")), want);
}

/* Both deliverables convert what a common tool makes. */
TEST(WveE2E, SoxMadeInput)
{
    if (system("sox --version >/dev/null 2>&1") != 0) {
        /* CI installs sox and sets SNDPACK_NEED_SOX: there the test must run. */
        if (getenv("SNDPACK_NEED_SOX"))
            FAIL() << "sox is not installed, and SNDPACK_NEED_SOX asks for this test to run";
        GTEST_SKIP() << "sox is not installed (.ci/setup installs it); skipping the sox-made input";
    }
    struct { uint32_t rate; const char *bits; bool alt; } t[] = {
        {22050, "16", false}, {11025, "8", false}, {22000, "16", true}, {44100, "8", true},
    };
    for (auto &c : t) {
        SCOPED_TRACE(fmt("%u Hz %s-bit", c.rate, c.bits));
        TempDir dir;
        std::string cmd = fmt("cd '%s' && sox -n -r %u -c 1 -b %s %s tone.wav synth 1.5 sine 300-900 "
                              "vol 0.7 >/dev/null 2>&1",
                              dir.path.c_str(), c.rate, c.bits,
                              c.bits[0] == '8' ? "-e unsigned-integer" : "-e signed-integer");
        ASSERT_EQ(system(cmd.c_str()), 0);
        Bytes file = readBytes(dir.at("tone.wav"));
        ASSERT_GE(file.size(), 44u);
        ASSERT_EQ(std::string(file.begin() + 36, file.begin() + 40), "data");
        Bytes data(file.begin() + 44, file.end());
        Result r = run(program(c.alt), {"tone"}, dir.path);
        EXPECT_EQ(r.code, 0);
        EXPECT_EQ(r.err, BANNER + DONE);
        unsigned bits = c.bits[0] == '8' ? 8 : 16;
        Bytes conv = reference(data, c.rate, bits);
        uint32_t samples = declared((uint32_t)data.size(), c.rate, bits, conv.size());
        Bytes want = header(samples, 0, 1);
        want.insert(want.end(), conv.begin(), conv.end());
        want.resize(32 + samples, 0x55);
        EXPECT_EQ(readBytes(dir.at("TONE.WVE")), want);
    }
}

namespace {

/* The path of a program on PATH, or "". */
std::string onPath(const std::string &name)
{
    const char *p = getenv("PATH");
    std::string path = p ? p : "/usr/bin:/bin";
    for (size_t at = 0; at <= path.size();) {
        size_t end = path.find(':', at);
        if (end == std::string::npos)
            end = path.size();
        std::string cand = path.substr(at, end - at) + "/" + name;
        if (!cand.empty() && access(cand.c_str(), X_OK) == 0)
            return cand;
        at = end + 1;
    }
    return "";
}

/* Whether the program at path starts through a dynamic loader (an ELF
   file with an interpreter). */
bool dynamic(const std::string &path)
{
    std::string f = slurp(path);
    if (f.size() < sizeof(Elf64_Ehdr) || f.compare(0, 4, ELFMAG) != 0)
        return false;
    Elf64_Ehdr eh;
    memcpy(&eh, f.data(), sizeof eh);
    for (unsigned i = 0; i < eh.e_phnum; i++) {
        Elf64_Phdr ph;
        size_t at = eh.e_phoff + (size_t)i * eh.e_phentsize;
        if (at + sizeof ph > f.size())
            return false;
        memcpy(&ph, f.data() + at, sizeof ph);
        if (ph.p_type == PT_INTERP)
            return true;
    }
    return false;
}

/* The calls strace -c counted in its report at path, or -1. */
long countedCalls(const std::string &path)
{
    std::istringstream in(slurp(path));
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream f(line);
        std::vector<std::string> w;
        for (std::string t; f >> t;)
            w.push_back(t);
        if (w.size() >= 5 && w.back() == "total")
            return atol(w[3].c_str());
    }
    return -1;
}

}  // namespace

/* One short run: a 2-second 44100 Hz 16-bit file named in capitals, as
   the converter names its outputs and bench/run its short file, the
   working directory three levels below the root, the output new. Every
   system call of the process is counted, the start included: each
   directory of a run is resolved once, and the checks of the output's
   name and the scratch file's search ask no more of the host than they
   need. (An input in small letters costs a listing of its directory
   more.) */
TEST(WveE2E, ShortRunSystemCalls)
{
    const std::string strace = onPath("strace");
    if (strace.empty())
        GTEST_SKIP() << "strace is not installed (.ci/setup installs it)";
    if (dynamic(program()))
        GTEST_SKIP() << "the program is linked with the shared run time (a sanitizer build, or a "
                        "tool chain without static programs): its start loads libraries";
    TempDir top("sndpack", TempDir::kLowerCase);
    ASSERT_FALSE(top.path.empty());
    // The start lists each directory above the working one: the count
    // holds for directories of one block, three levels deep.
    std::string work = top.path;
    for (size_t n = std::count(work.begin(), work.end(), '/'); n < 3; n++) {
        work += n == 2 ? "/w" : "/d";
        ASSERT_EQ(mkdir(work.c_str(), 0755), 0);
    }
    if (std::count(work.begin(), work.end(), '/') != 3)
        GTEST_SKIP() << "the temporary directory " << top.path << " lies deeper than two levels";
    for (std::string up = work; !up.empty(); up.resize(up.rfind('/'))) {
        struct stat st;
        std::string d = up.substr(0, up.rfind('/'));
        if (stat(d.empty() ? "/" : d.c_str(), &st) != 0 || st.st_size > 4096)
            GTEST_SKIP() << (d.empty() ? "/" : d) << " is larger than one block";
    }
    Bytes data(2 * 44100 * 2);
    for (size_t i = 0; i < data.size(); i++)
        data[i] = (uint8_t)(i * 37 >> 3);
    writeBytes(work + "/S.WAV", wav(44100, 16, data).bytes());
    const std::string report = top.at("calls.txt");
    Result probe = run(strace, {"-o", report, "/bin/true"}, work);
    if (probe.code != 0)
        GTEST_SKIP() << "strace cannot trace here: " << probe.err;

    Result r = run(strace, {"-f", "-c", "-o", report, program(), "-oS", "S"}, work);
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.err, BANNER + DONE);
    long calls = countedCalls(report);
    ASSERT_GT(calls, 0) << slurp(report);
    EXPECT_LE(calls, 150) << slurp(report);

    // What the same run makes without the trace.
    Bytes traced = readBytes(work + "/S.WVE");
    ASSERT_EQ(unlink((work + "/S.WVE").c_str()), 0);
    ASSERT_EQ(run(program(), {"-oS", "S"}, work).code, 0);
    EXPECT_EQ(readBytes(work + "/S.WVE"), traced);
}

/* A long run under strace: the output reaches the host in whole writes of
   64 KiB (the last one shorter), and the input, once its first blocks
   have shown it read on, in reads of as much; the header's fields and
   the first two blocks are read as the converter asks for them. */
TEST(WveE2E, LongRunReadsAndWritesInWholeBuffers)
{
    const std::string strace = onPath("strace");
    if (strace.empty())
        GTEST_SKIP() << "strace is not installed (.ci/setup installs it)";
    TempDir dir("sndpack", TempDir::kLowerCase);
    ASSERT_FALSE(dir.path.empty());
    const Bytes in = wav(44100, 16, noise(44100 * 2 * 60, 7)).bytes();   // one minute
    writeBytes(dir.at("IN.WAV"), in);
    const std::string report = dir.at("calls.txt");
    Result probe = run(strace, {"-o", report, "/bin/true"}, dir.path);
    if (probe.code != 0)
        GTEST_SKIP() << "strace cannot trace here: " << probe.err;

    Result r = run(strace, {"-f", "-y", "-e", "trace=read,write", "-o", report, program(), "IN", "-B"},
                   dir.path);
    ASSERT_EQ(r.code, 0) << r.err;
    const size_t out = readBytes(dir.at("IN.WVE")).size();
    ASSERT_GT(out, 400000u);
    // Each call as strace shows it: read(4</DIR/IN.WAV>, ...
    std::istringstream calls(slurp(report));
    size_t reads = 0, writes = 0;
    for (std::string line; std::getline(calls, line);) {
        size_t open = line.find('<'), close = line.find('>');
        if (open == std::string::npos || close == std::string::npos || close < open)
            continue;
        const std::string file = line.substr(open + 1, close - open - 1);
        if (line.find(" read(") != std::string::npos && file == dir.at("IN.WAV"))
            reads++;
        if (line.find(" write(") != std::string::npos && file.size() > 4 &&
            file.compare(file.size() - 4, 4, ".$$$") == 0)
            writes++;
    }
    EXPECT_LE(writes, (out + 65535) / 65536) << slurp(report);
    EXPECT_GE(writes, 1u);
    EXPECT_LE(reads, (in.size() + 65535) / 65536 + 16) << slurp(report);

    // What the same run makes without the trace.
    const Bytes traced = readBytes(dir.at("IN.WVE"));
    ASSERT_EQ(unlink(dir.at("IN.WVE").c_str()), 0);
    ASSERT_EQ(run(program(), {"IN", "-B"}, dir.path).code, 0);
    EXPECT_TRUE(readBytes(dir.at("IN.WVE")) == traced);
}
