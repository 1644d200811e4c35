// The true peak against the reference reconstruction: check's figure of
// a .WVE file, and what convert --level with --peak writes (the A-law step
// included, at most the ceiling plus 0.15 dB), on speech whose peaks the
// limiter has to hold.
// GCC 12 at -O3 warns, wrongly, of an overflow in the WAV writer of
// wve_tool_run.h once it is inlined into the few callers here.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wstringop-overflow"
#endif

#include <cmath>

#include "core/alaw.h"
#include "speechlike.h"
#include "truepeak_reference.h"
#include "wve_tool_run.h"

using namespace wvetest;

namespace {

// Speech with a few short bursts of white noise at full scale, the
// plosives that set a prompt's peaks, at 22050 Hz.
std::vector<float> speechWithBursts()
{
    std::vector<float> v = speechlike::make(22050, 4, 0.3, 9);
    uint32_t s = 5;
    for (size_t at : {9000, 30000, 52000, 71000})
        for (size_t i = at; i < at + 110 && i < v.size(); i++) {
            s = s * 1664525u + 1013904223u;
            v[i] = (float)((double)(s >> 8) / 8388608.0 - 1);
        }
    return v;
}

// Speech driven 8 dB past full scale and clipped there.
std::vector<float> clippedSpeech()
{
    std::vector<float> v = speechlike::make(22050, 4, 2.5, 11);
    for (float &x : v)
        x = std::max(-1.0f, std::min(1.0f, x));
    return v;
}

struct CeilingCase {
    std::vector<std::string> args;
    double ceilingDb;
    bool hard;   // the level asked for takes the peaks well past the ceiling
};

const std::vector<CeilingCase> kCases = {
    {{"--level", "-20", "--peak", "-3"}, -3, false},
    {{"--level", "-20", "--peak", "-1"}, -1, false},
    {{"--level", "-20", "--peak", "-3", "--trim", "--highpass", "100"}, -3, false},
    {{"--level", "-12", "--peak", "-3"}, -3, true},
    {{"--level", "-10", "--peak", "-1"}, -1, true},
};

// Each case's decoded output: its true peak at most the ceiling plus
// 0.15 dB; where the limiter acted, not far below the ceiling either.
void expectUnderCeiling(const std::string &input, const std::string &dir, const std::string &name)
{
    for (const CeilingCase &c : kCases) {
        std::vector<std::string> args = {"convert", input, "-o", "out.WVE", "-f"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        Result r = wveRun(args, dir);
        ASSERT_EQ(r.code, 0) << r.err;
        const bool limited = r.out.find(", 0 limited") == std::string::npos;
        if (c.hard) {
            EXPECT_TRUE(limited) << name << ": " << r.out;
        }
        const double tp = reference::truePeakDb(decoded(sndpack::slurp(dir + "/out.WVE")));
        EXPECT_LE(tp, c.ceilingDb + 0.15) << name << ": " << r.out;
        if (limited) {
            EXPECT_GE(tp, c.ceilingDb - 0.5) << name << ": " << r.out;
        }
    }
}

TEST(Ceiling, HeldOnTheWrittenFile)
{
    TempDir dir;
    sndpack::writeBytes(dir.at("bursts.wav"), wav16(22050, speechWithBursts()));
    sndpack::writeBytes(dir.at("clipped.wav"), wav16(22050, clippedSpeech()));
    expectUnderCeiling("bursts.wav", dir.path, "bursts");
    expectUnderCeiling("clipped.wav", dir.path, "clipped");
}

// check's true_peak_db of a .WVE file is its decoded sound's, where 4x
// oversampling reads wrong (speech with bursts: 1 dB low): a tone near
// the band edge whose crests fall midway between the samples, clipped
// speech, speech with bursts.
TEST(TruePeakFigure, AgreesWithTheReference)
{
    TempDir dir;
    std::vector<float> tone(16000);
    const double hz = 24000.0 / 7, phase = M_PI / 2 - 3 * M_PI / 7;
    for (size_t i = 0; i < tone.size(); i++) {
        const double fade = std::min({1.0, (double)i / 400, (double)(tone.size() - 1 - i) / 400});
        tone[i] = (float)(0.7 * fade * std::sin(2 * M_PI * hz * (double)i / 8000 + phase));
    }
    sndpack::writeBytes(dir.at("tone.wav"), wav16(8000, tone));
    sndpack::writeBytes(dir.at("clipped.wav"), wav16(22050, clippedSpeech()));
    sndpack::writeBytes(dir.at("bursts.wav"), wav16(22050, speechWithBursts()));
    for (const char *name : {"tone", "clipped", "bursts"}) {
        Result r = wveRun({"convert", std::string(name) + ".wav", "-o", "x.WVE", "-f"}, dir.path);
        ASSERT_EQ(r.code, 0) << r.err;
        r = wveRun({"check", "--json", "x.WVE"}, dir.path);
        const size_t at = r.out.find("\"true_peak_db\":");
        ASSERT_NE(at, std::string::npos) << r.out;
        const double figure = std::stod(r.out.substr(at + 15));
        const double ref = reference::truePeakDb(decoded(sndpack::slurp(dir.at("x.WVE"))));
        EXPECT_NEAR(figure, ref, 0.05) << name << ": " << r.out;
    }
}

TEST(Ceiling, HeldOnRealSpeech)
{
    NEED_TOOL("espeak-ng");
    TempDir dir;
    ASSERT_EQ(shell("espeak-ng -w say.wav 'Thank you for calling. Your call is important to us. Please hold.'", dir.path),
              0);
    expectUnderCeiling("say.wav", dir.path, "espeak-ng");
}

}  // namespace
