// wve convert preparing prompts: --level with its limiter on quiet, hot
// and loud speech, --trim's lead and tail, --highpass's removal of DC,
// the usage errors, and the memory of a one-hour input.
#include <algorithm>
#include <cmath>
#include <sys/resource.h>
#include <sys/wait.h>

#include "core/alaw.h"
#include "core/meter.h"
#include "speechlike.h"
#include "wve_tool_run.h"

using namespace wvetest;

namespace {

wvecore::Levels levels(const std::vector<float> &v, double rate = 8000)
{
    wvecore::Meter m(rate);
    m.feed(v.data(), v.size());
    return m.finish();
}

std::vector<float> atLevel(std::vector<float> v, double rate, double db)
{
    const double g = std::pow(10.0, (db - levels(v, rate).activeDb) / 20);
    for (float &x : v)
        x = (float)(x * g);
    return v;
}

double peakDb(const std::vector<float> &v)
{
    double p = 0;
    for (float x : v)
        p = std::max(p, (double)std::fabs(x));
    return 20 * std::log10(p);
}

// The most the A-law step adds to a peak near full scale: half its top
// interval (64 of 2048).
constexpr double kAlawDb = 0.3;

struct LevelCase {
    const char *name;
    double inputDb, boost;   // the input's active level; a gain past full scale, clipped
    std::vector<std::string> args;
    double wantDb, ceiling;  // wantDb 0: the limiter decides the level
};

void PrintTo(const LevelCase &c, std::ostream *os) { *os << c.name; }

class Level : public ::testing::TestWithParam<LevelCase> {};

TEST_P(Level, ReachesTheLevelUnderTheCeiling)
{
    const LevelCase c = GetParam();
    TempDir dir;
    std::vector<float> v = atLevel(speechlike::make(22050, 4, 0.5, 3), 22050, c.inputDb);
    for (float &x : v)
        x = (float)(x * std::pow(10.0, c.boost / 20));
    sndpack::writeBytes(dir.at("in.wav"), wav16(22050, v));
    std::vector<std::string> args = {"convert", "in.wav", "-o", "out.WVE"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    Result r = wveRun(args, dir.path);
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_NE(r.out.find(", level "), std::string::npos) << r.out;
    EXPECT_NE(r.out.find(" limited"), std::string::npos) << r.out;
    const std::vector<float> out = decoded(sndpack::slurp(dir.at("out.WVE")));
    const wvecore::Levels l = levels(out);
    ASSERT_TRUE(l.active);
    if (c.wantDb != 0)
        EXPECT_NEAR(l.activeDb, c.wantDb, 0.5) << r.out;
    else
        EXPECT_EQ(r.out.find(", 0 limited"), std::string::npos) << r.out;
    EXPECT_LE(peakDb(out), c.ceiling + kAlawDb) << r.out;
}

INSTANTIATE_TEST_SUITE_P(Speech, Level, ::testing::Values(
    LevelCase{"quiet", -54, 0, {"--level", "-26"}, -26, -1},
    LevelCase{"hot", -14, 8, {"--level", "-26"}, -26, -1},
    LevelCase{"limited", -30, 0, {"--level=-10", "--peak=-3"}, 0, -3},
    LevelCase{"all_three", -40, 0, {"--level", "-20", "--trim", "--highpass", "80"}, -20, -1}));

// The first and last sample above the A-law step's smallest values.
std::pair<size_t, size_t> soundSpan(const std::vector<float> &v)
{
    size_t first = v.size(), last = 0;
    for (size_t i = 0; i < v.size(); i++)
        if (std::fabs(v[i]) > 64 / 32768.0) {
            first = std::min(first, i);
            last = i;
        }
    return {first, last};
}

// --trim keeps the lead and tail asked for around the speech, cutting
// where the input has more and padding where it has less; the tail
// ends in the format's fill.
TEST(Trim, LeadAndTail)
{
    struct Case {
        double before, after;
        std::vector<std::string> args;
        double lead, tail;
    };
    const std::vector<float> speech = speechlike::make(22050, 2, 0.5, 5);
    for (const Case &c : {Case{2, 3, {}, 0.25, 0.5}, Case{0.05, 3, {"--lead", "0.1", "--tail=0.2"}, 0.1, 0.2},
                          Case{1, 0, {"--lead=0"}, 0, 0.5}}) {
        TempDir dir;
        std::vector<float> v((size_t)(c.before * 22050), 0.0f);
        v.insert(v.end(), speech.begin(), speech.end());
        v.insert(v.end(), (size_t)(c.after * 22050), 0.0f);
        sndpack::writeBytes(dir.at("in.wav"), wav16(22050, v));
        std::vector<std::string> args = {"convert", "in.wav", "-o", "out.WVE", "--trim"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        Result r = wveRun(args, dir.path);
        ASSERT_EQ(r.code, 0) << r.err;
        EXPECT_NE(r.out.find(", trimmed to "), std::string::npos) << r.out;
        const std::string w = sndpack::slurp(dir.at("out.WVE"));
        const uint64_t made = std::stoull(r.out.substr(r.out.find(": ") + 2));
        const std::vector<float> out = decoded(w);
        const auto span = soundSpan(out);
        EXPECT_NEAR((double)span.first / 8000, c.lead, 0.02) << c.before;
        EXPECT_NEAR((double)(out.size() - 1 - span.second) / 8000, c.tail + (double)(out.size() - made) / 8000, 0.02)
            << c.before;
    }
}

// --highpass removes DC and leaves the band above its corner.
TEST(HighPass, RemovesDc)
{
    TempDir dir;
    std::vector<float> v(22050 * 2);
    for (size_t i = 0; i < v.size(); i++)
        v[i] = (float)(0.2 + 0.3 * std::sin(2 * M_PI * 1000 * (double)i / 22050));
    sndpack::writeBytes(dir.at("in.wav"), wav16(22050, v));
    ASSERT_EQ(wveRun({"convert", "-q", "in.wav", "--highpass", "120", "-o", "hp.WVE"}, dir.path).code, 0);
    const std::vector<float> out = decoded(sndpack::slurp(dir.at("hp.WVE")));
    const wvecore::Levels l = levels(std::vector<float>(out.begin() + 4000, out.begin() + 16000));
    EXPECT_LT(std::fabs(l.dc), 0.002);
    EXPECT_NEAR(l.rmsDb, 20 * std::log10(0.3 / std::sqrt(2.0)), 0.2);
}

// Options that cannot go together, or values out of range: usage errors,
// nothing written.
TEST(Prepare, UsageErrors)
{
    TempDir dir;
    sndpack::writeBytes(dir.at("a.wav"), wav16(8000, speechlike::make(8000, 1)));
    for (const std::vector<std::string> &args : std::vector<std::vector<std::string>>{
             {"--level", "-20", "--gain", "3"}, {"--level", "-20", "--exact"}, {"--trim", "--exact"},
             {"--lead", "0.1"}, {"--peak", "-2"}, {"--level", "x"}, {"--level", "-20", "--peak", "1"},
             {"--highpass", "0"}, {"--highpass", "5000"}, {"--trim", "--tail", "-1"}}) {
        std::vector<std::string> cmd = {"convert", "a.wav"};
        cmd.insert(cmd.end(), args.begin(), args.end());
        Result r = wveRun(cmd, dir.path);
        EXPECT_EQ(r.code, 1) << args[0] << " " << args[1];
        EXPECT_NE(r.err.find("Try 'wve convert --help'"), std::string::npos) << r.err;
        EXPECT_FALSE(dir.exists("a.WVE"));
    }
}

// Digital silence has no level to bring anywhere: converted as it is.
TEST(Prepare, SilenceIsLeftAlone)
{
    TempDir dir;
    sndpack::writeBytes(dir.at("s.wav"), wav16(8000, std::vector<float>(8000, 0.0f)));
    Result r = wveRun({"convert", "s.wav", "--level", "-20", "--trim"}, dir.path);
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_NE(r.out.find("no speech level found"), std::string::npos) << r.out;
    EXPECT_TRUE(infoValid("s.WVE", dir.path));
}

// A one-hour input read twice with --level and --trim stays within
// 16 MiB of resident memory (the child's peak, from wait4).
TEST(Prepare, OneHourInSmallMemory)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the sanitizer's own memory is not the program's";
#endif
    TempDir dir;
    {
        std::vector<float> hour = speechlike::make(8000, 60, 0.5, 9);
        const Bytes minute = wav16(8000, hour);
        Bytes all = wavFile(8000, 16, Bytes(minute.begin() + 44, minute.end()));
        FILE *f = fopen(dir.at("hour.wav").c_str(), "wb");
        ASSERT_NE(f, nullptr);
        Bytes head(all.begin(), all.begin() + 44);
        const uint32_t data = (uint32_t)(minute.size() - 44) * 60;
        for (int i = 0; i < 4; i++) {
            head[40 + i] = (uint8_t)(data >> (8 * i));
            head[4 + i] = (uint8_t)((data + 36) >> (8 * i));
        }
        fwrite(head.data(), 1, head.size(), f);
        for (int m = 0; m < 60; m++)
            fwrite(minute.data() + 44, 1, minute.size() - 44, f);
        fclose(f);
    }
    const pid_t pid = fork();
    if (pid == 0) {
        if (chdir(dir.path.c_str()) != 0)
            _exit(127);
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, 1);
        execl(wveProgram().c_str(), "wve", "convert", "hour.wav", "--level", "-20", "--trim", (char *)nullptr);
        _exit(127);
    }
    int status = 0;
    struct rusage ru {};
    ASSERT_EQ(wait4(pid, &status, 0, &ru), pid);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_LE(ru.ru_maxrss, 16 * 1024) << "KiB";
    EXPECT_GT(headerOf(sndpack::slurp(dir.at("hour.WVE"))).Samples, 3590u * 8000);   // the minutes end in short gaps
}

}  // namespace
