// wve convert --level as check sees what it wrote: the active level of the
// decoded file, its fill included, at the target for prompts of 0.2 s to
// 10 minutes of synthetic speech and of espeak-ng's, clean and under
// noise, with and without --trim --highpass and --peak, and the line
// saying that level; a DC offset removed; the limiter's bound held and
// said; a long input's samples kept in a scratch file, in small memory.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <dirent.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include "core/alaw.h"
#include "core/meter.h"
#include "speechlike.h"
#include "wve_tool_run.h"

using namespace wvetest;

namespace {

// The number after "key": in a JSON object; NaN when it is missing or null.
double jsonNumber(const std::string &obj, const std::string &key)
{
    const size_t at = obj.find("\"" + key + "\":");
    if (at == std::string::npos || obj.compare(at + key.size() + 3, 4, "null") == 0)
        return NAN;
    return std::stod(obj.substr(at + key.size() + 3));
}

// The number of dB after word on a file's line ("level -20.0 dB").
double lineDb(const std::string &line, const std::string &word)
{
    const size_t at = line.find(", " + word + " ");
    if (at == std::string::npos)
        return NAN;
    return std::stod(line.substr(at + word.size() + 3));
}

// The samples of a 16-bit mono PCM WAV file such as espeak-ng writes.
std::vector<float> readWav16(const std::string &bytes, uint32_t &rate)
{
    std::vector<float> v;
    rate = 0;
    for (size_t at = 12; at + 8 <= bytes.size();) {
        auto u32 = [&](size_t i) {
            return (uint32_t)(uint8_t)bytes[i] | (uint32_t)(uint8_t)bytes[i + 1] << 8 |
                   (uint32_t)(uint8_t)bytes[i + 2] << 16 | (uint32_t)(uint8_t)bytes[i + 3] << 24;
        };
        const std::string id = bytes.substr(at, 4);
        const size_t size = std::min<size_t>(u32(at + 4), bytes.size() - at - 8);
        if (id == "fmt ")
            rate = u32(at + 12);
        if (id == "data")
            for (size_t i = at + 8; i + 1 < at + 8 + size; i += 2)
                v.push_back((float)((int16_t)((uint8_t)bytes[i] | (uint8_t)bytes[i + 1] << 8) / 32768.0));
        at += 8 + size + (size & 1);
    }
    return v;
}

// speech's utterance from its first sound, seconds long: cut, or repeated
// (each repetition from its first sound) up to that length.
std::vector<float> stretch(const std::vector<float> &speech, uint32_t rate, double seconds)
{
    size_t from = 0;
    while (from < speech.size() && std::fabs(speech[from]) < 0.01)
        from++;
    const size_t n = (size_t)(seconds * rate);
    std::vector<float> v;
    while (v.size() < n)
        v.insert(v.end(), speech.begin() + (ptrdiff_t)from,
                 speech.begin() + (ptrdiff_t)std::min(speech.size(), from + n - v.size()));
    return v;
}

const char kText[] =
    "Welcome, and thank you for calling. Your call is important to us. Please hold the line, and the next "
    "available agent will be with you shortly. For opening hours, press one.";

struct Prompt {
    const char *name;
    bool real;        // espeak-ng's speech, else the synthetic
    double seconds;
    double scale;     // the gain of the source in dB, so that --level lifts some and lowers others
    double noiseDb = 0;   // white noise under all of it, its RMS in dBFS (0: none)
};

void PrintTo(const Prompt &p, std::ostream *os) { *os << p.name; }

class Level : public ::testing::TestWithParam<Prompt> {};

}  // namespace

// Each prompt at each target, plain, trimmed and high-passed, and under a
// ceiling of -3 dBFS: the decoded file's active level as check gives it
// within 0.25 dB of the target, and the file's line gives that level.
TEST_P(Level, WrittenAtTheTarget)
{
    const Prompt p = GetParam();
    TempDir dir;
    uint32_t rate = p.seconds > 60 ? 8000 : 16000;
    std::vector<float> v;
    if (p.real) {
        NEED_TOOL("espeak-ng");
        ASSERT_EQ(shell(std::string("espeak-ng -v en-us -w speech.wav '") + kText + "'", dir.path), 0);
        const std::vector<float> speech = readWav16(sndpack::slurp(dir.at("speech.wav")), rate);
        v = stretch(speech, rate, p.seconds);
    } else {
        v = speechlike::make(rate, p.seconds, 0.5, 7);
    }
    ASSERT_FALSE(v.empty());
    for (float &x : v)
        x = (float)(x * std::pow(10.0, p.scale / 20));
    // Silence before and after for the trim to cut or pad.
    v.insert(v.begin(), (size_t)(0.6 * rate), 0.0f);
    v.insert(v.end(), (size_t)(0.1 * rate), 0.0f);
    uint32_t seed = 12345;
    for (float &x : v)
        if (p.noiseDb != 0) {   // the sum of four uniform draws: near enough Gaussian
            double u = 0;
            for (int k = 0; k < 4; k++) {
                seed = seed * 1664525u + 1013904223u;
                u += (double)(seed >> 8) / 16777216.0 - 0.5;
            }
            x += (float)(u * std::sqrt(3.0) * std::pow(10.0, p.noiseDb / 20));
        }
    sndpack::writeBytes(dir.at("in.wav"), wav16(rate, v));
    for (const char *target : {"-20", "-26", "-30"})
        for (const std::vector<std::string> &more : std::vector<std::vector<std::string>>{
                 {}, {"--trim", "--highpass", "100"}, {"--peak", "-3"}, {"--trim", "--highpass", "100", "--peak", "-3"}}) {
            std::vector<std::string> args = {"convert", "in.wav", "-o", "out.WVE", "--level", target};
            args.insert(args.end(), more.begin(), more.end());
            std::string said;
            for (const std::string &a : args)
                said += " " + a;
            SCOPED_TRACE(said);
            const Result r = wveRun(args, dir.path);
            ASSERT_EQ(r.code, 0) << r.err;
            const Result c = wveRun({"check", "--json", "out.WVE"}, dir.path);
            const double got = jsonNumber(c.out, "active_level_db");
            EXPECT_NEAR(got, std::stod(target), 0.25) << r.out;
            EXPECT_NEAR(lineDb(r.out, "level"), got, 0.051) << r.out;
        }
}

INSTANTIATE_TEST_SUITE_P(Prompts, Level, ::testing::Values(
    Prompt{"synthetic_0_2s", false, 0.2, -20}, Prompt{"synthetic_1s", false, 1, -3},
    Prompt{"synthetic_10s", false, 10, -30}, Prompt{"synthetic_10min", false, 600, 0},
    Prompt{"synthetic_noisy_10s", false, 10, -6, -50}, Prompt{"espeak_noisy_1s", true, 1, -10, -50},
    Prompt{"espeak_0_2s", true, 0.2, 0}, Prompt{"espeak_1s", true, 1, -25},
    Prompt{"espeak_10s", true, 10, -6}, Prompt{"espeak_10min", true, 600, -12}));

// A DC offset of 0.15 under the whole input, without --highpass: removed,
// with no step where the input starts, so it neither counts as speech
// for the trim nor as level: the speech itself is at the target.
TEST(LevelDc, OffsetRemoved)
{
    TempDir dir;
    const std::vector<float> speech = speechlike::make(16000, 2, 0.1, 11);
    std::vector<float> v(16000, 0.0f);
    v.insert(v.end(), speech.begin(), speech.end());
    v.insert(v.end(), 16000, 0.0f);
    for (float &x : v)
        x += 0.15f;
    sndpack::writeBytes(dir.at("dc.wav"), wav16(16000, v));
    for (bool trim : {false, true}) {
        SCOPED_TRACE(trim ? "--trim" : "");
        std::vector<std::string> args = {"convert", "dc.wav", "-o", "dc.WVE", "--level", "-26"};
        if (trim)
            args.push_back("--trim");
        const Result r = wveRun(args, dir.path);
        ASSERT_EQ(r.code, 0) << r.err;
        std::vector<float> out = decoded(sndpack::slurp(dir.at("dc.WVE")));
        double mean = 0;
        for (float x : out)
            mean += x;
        mean /= (double)out.size();
        EXPECT_LT(std::fabs(mean), 0.001);
        for (float &x : out)
            x = (float)(x - mean);
        wvecore::Meter m(8000);
        m.feed(out.data(), out.size());
        EXPECT_NEAR(m.finish().activeDb, -26, 0.25) << r.out;
        // Before the speech (1 s in the input, the lead's 0.25 s with the
        // trim), after the resampler's ringing at the input's first 2 ms,
        // only the A-law step's smallest values.
        const size_t quiet = trim ? 1600 : 7200;
        for (size_t i = 40; i < quiet; i++)
            ASSERT_LE(std::fabs(out[i] - mean), 64 / 32768.0) << i;
        if (trim) {   // cut to the speech, its lead and its tail
            EXPECT_NEAR(std::stod(r.out.substr(r.out.find("trimmed to ") + 11)),
                        (double)speech.size() / 16000 + 0.75, 0.06) << r.out;
        }
    }
}

// Where the target needs the gain to lift the highest sample more than
// 12 dB above the ceiling, the file is written at no more gain than that
// and the line says so. A loud tone (peak -6.02 dBFS) before a long
// quieter one: the level rises with the gain until +15.0 dB, which lifts the
// loud one's peak to -3 + 12; a steady tone's level stops at the ceiling
// less 3 dB whatever the gain, so at -5 under -3 it is held too, and at
// -8 it is met.
TEST(LevelBound, HeldAndSaid)
{
    TempDir dir;
    std::vector<float> both(28000);
    for (size_t i = 0; i < both.size(); i++)   // the loud one faded in over 20 ms
        both[i] = (float)((i < 4000 ? 0.5 * std::min(1.0, (double)i / 160) : 0.1) *
                          std::sin(2 * M_PI * 997 * (double)i / 8000));
    sndpack::writeBytes(dir.at("steady.wav"), wavFile(8000, 16, sine16(8000, 997, 0.5, 16000)));
    sndpack::writeBytes(dir.at("both.wav"), wav16(8000, both));
    struct Case {
        const char *in, *target;
        bool held;
        double gain, level;   // NaN: not known in advance
    };
    for (const Case &c : {Case{"both.wav", "-6", true, -3 + 12 + 6.02, NAN},
                          Case{"steady.wav", "-5", true, NAN, -3 - 3.01 - 0.25}, Case{"steady.wav", "-8", false, NAN, -8}}) {
        SCOPED_TRACE(std::string(c.in) + " " + c.target);
        const Result r = wveRun({"convert", c.in, "-o", "out.WVE", "--level", c.target, "--peak", "-3"}, dir.path);
        ASSERT_EQ(r.code, 0) << r.err;
        const double got = jsonNumber(wveRun({"check", "--json", "out.WVE"}, dir.path).out, "active_level_db");
        EXPECT_NEAR(lineDb(r.out, "level"), got, 0.051) << r.out;
        EXPECT_EQ(r.out.find(std::string(" dB (not ") + c.target + ".0: the limiter takes at most 12 dB off the peaks), gain +") !=
                      std::string::npos, c.held) << r.out;
        EXPECT_LE(lineDb(r.out, "gain"), -3 + 12 + 6.02 + 0.051) << r.out;
        if (!std::isnan(c.gain)) {
            EXPECT_NEAR(lineDb(r.out, "gain"), c.gain, 0.051) << r.out;
        }
        if (!std::isnan(c.level)) {   // the limiter may aim up to half a dB below its ceiling
            EXPECT_NEAR(got, c.level, 0.25) << r.out;
        }
        if (c.held) {
            EXPECT_LT(got, std::stod(c.target) - 0.25) << r.out;
        }
    }
}

namespace {

// A WAV file of an hour: a minute of synthetic speech sixty times.
void writeHour(const std::string &path)
{
    const Bytes minute = wav16(8000, speechlike::make(8000, 60, 0.3, 9));
    Bytes head(minute.begin(), minute.begin() + 44);
    const uint32_t data = (uint32_t)(minute.size() - 44) * 60;
    for (int i = 0; i < 4; i++) {
        head[40 + i] = (uint8_t)(data >> (8 * i));
        head[4 + i] = (uint8_t)((data + 36) >> (8 * i));
    }
    FILE *f = fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    fwrite(head.data(), 1, head.size(), f);
    for (int m = 0; m < 60; m++)
        fwrite(minute.data() + 44, 1, minute.size() - 44, f);
    ASSERT_EQ(fclose(f), 0);
}

size_t entries(const std::string &dir)
{
    size_t n = 0;
    DIR *d = opendir(dir.c_str());
    if (!d)
        return 0;
    while (struct dirent *e = readdir(d))
        n += strcmp(e->d_name, ".") != 0 && strcmp(e->d_name, "..") != 0;
    closedir(d);
    return n;
}

}  // namespace

// An hour levelled under -3 dBFS and trimmed: its samples kept in an
// unnamed scratch file in TMPDIR (nothing left there), the memory within
// 16 MiB (the child's peak, from wait4), the written level at the target.
TEST(LevelLong, AnHourInSmallMemory)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the sanitizer's own memory is not the program's";
#endif
    TempDir dir;
    writeHour(dir.at("hour.wav"));
    ASSERT_EQ(mkdir(dir.at("tmp").c_str(), 0700), 0);
    const pid_t pid = fork();
    if (pid == 0) {
        if (chdir(dir.path.c_str()) != 0)
            _exit(127);
        setenv("TMPDIR", dir.at("tmp").c_str(), 1);
        const int out = open("line", O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(out, 1);
        execl(wveProgram().c_str(), "wve", "convert", "hour.wav", "--level", "-20", "--peak", "-3", "--trim",
              (char *)nullptr);
        _exit(127);
    }
    int status = 0;
    struct rusage ru {};
    ASSERT_EQ(wait4(pid, &status, 0, &ru), pid);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_LE(ru.ru_maxrss, 16 * 1024) << "KiB";
    EXPECT_EQ(entries(dir.at("tmp")), 0u);
    const std::string line = sndpack::slurp(dir.at("line"));
    const double got = jsonNumber(wveRun({"check", "--json", "hour.WVE"}, dir.path).out, "active_level_db");
    EXPECT_NEAR(got, -20, 0.25) << line;
    EXPECT_NEAR(lineDb(line, "level"), got, 0.051) << line;
}

// Where the samples cannot be kept (TMPDIR missing), an input too long to
// hold in memory fails with the reason and leaves no output; a prompt
// short enough is held in memory and converted.
TEST(LevelLong, ScratchFileRefused)
{
    TempDir dir;
    sndpack::writeBytes(dir.at("long.wav"), wav16(8000, speechlike::make(8000, 40, 0.3, 5)));
    sndpack::writeBytes(dir.at("short.wav"), wav16(8000, speechlike::make(8000, 20, 0.3, 5)));
    const std::string missing = dir.at("no-such-dir");
    auto run = [&](const char *in) {
        return sndpack::run(wveProgram(), {"convert", in, "--level", "-20"}, dir.path,
                            [&] { setenv("TMPDIR", missing.c_str(), 1); });
    };
    Result r = run("long.wav");
    EXPECT_EQ(r.code, 2);
    EXPECT_NE(r.err.find("long.wav: cannot keep the samples for --level: No such file or directory"),
              std::string::npos) << r.err;
    EXPECT_FALSE(dir.exists("long.WVE"));
    r = run("short.wav");
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_TRUE(infoValid("short.WVE", dir.path));
}
