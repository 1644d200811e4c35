// What --level is set by: the DC blocker against the known response of
// a second-order Butterworth high-pass, the meter of what is written
// against the format's fill and idle byte, and the gain search against
// model level curves (linear, compressed by a limiter, capped).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

#include "core/alaw.h"
#include "core/clip.h"
#include "core/highpass.h"
#include "core/level.h"
#include "speechlike.h"

using namespace wvecore;

namespace {

double rmsDb(const std::vector<float> &v, size_t from)
{
    double e = 0;
    for (size_t i = from; i < v.size(); i++)
        e += (double)v[i] * v[i];
    return 10 * std::log10(e / (double)(v.size() - from));
}

std::vector<float> sine(double hz, double amp, double offset, size_t n)
{
    std::vector<float> v(n);
    for (size_t i = 0; i < n; i++)
        v[i] = (float)(offset + amp * std::sin(2 * M_PI * hz * (double)i / 8000));
    return v;
}

}  // namespace

// The response of the blocker at its corner and around it is that of
// |H|^2 = f^4 / (f^4 + fc^4); an offset there from the start leaves the
// stream at once (no step, nothing of it after) and one that comes later
// goes within 0.2 s.
TEST(DcBlocker, ButterworthResponseAndNoStep)
{
    for (double hz : {5.0, 10.0, 20.0, 50.0, 100.0, 1000.0}) {
        std::vector<float> v = sine(hz, 0.5, 0, 8000 * 4);
        DcBlocker dc(8000, 0);
        dc.run(v.data(), v.size());
        const double r = hz / DcBlocker::kHz, want = 10 * std::log10(std::pow(r, 4) / (1 + std::pow(r, 4)));
        EXPECT_NEAR(rmsDb(v, 8000 * 2) - rmsDb(sine(hz, 0.5, 0, 8000 * 4), 8000 * 2), want, 0.01) << hz;
    }
    // A tone riding on an offset of 0.15 from the start, its first two
    // samples rung off by a resampler: the value it starts at is the
    // offset, and from there, in blocks of any size, no sample strays
    // further from the tone than a hundredth after those two.
    const std::vector<float> tone = sine(300, 0.1, 0, 8000);
    std::vector<float> riding = sine(300, 0.1, 0.15, 8000);
    riding[0] = 0.11f;
    riding[1] = 0.19f;
    const size_t start = (size_t)(DcBlocker::kStartSeconds * 8000);
    const double from = DcBlocker::startOf(riding.data(), start);
    EXPECT_NEAR(from, 0.15, 0.01);
    EXPECT_EQ(DcBlocker::startOf(riding.data(), 0), 0);
    for (size_t block : {(size_t)1, (size_t)7, (size_t)8000}) {
        std::vector<float> v = riding;
        DcBlocker dc(8000, from);
        for (size_t i = 0; i < v.size(); i += block)
            dc.run(v.data() + i, std::min(block, v.size() - i));
        double worst = 0;
        for (size_t i = 2; i < v.size(); i++)
            worst = std::max(worst, (double)std::fabs(v[i] - tone[i]));
        EXPECT_LT(worst, 0.01) << block;
    }
    // An offset that comes later goes within 0.2 s (its tail below 1%).
    std::vector<float> step(8000, 0.0f);
    std::fill(step.begin() + 800, step.end(), 0.2f);
    DcBlocker dc(8000, 0);
    dc.run(step.data(), step.size());
    for (size_t i = 800 + 1600; i < step.size(); i++)
        ASSERT_LT(std::fabs(step[i]), 0.002) << i;
}

// What is written is counted to the format's rule (the next multiple of
// 1024 above the samples made, always at least one idle byte) and the
// fill is the idle byte's +16 of 32768. A tone's level is that of its
// decoded samples and the fill after them over the time counted active.
TEST(WrittenMeter, FillAndLevel)
{
    for (size_t n : {(size_t)1, (size_t)1000, (size_t)1023, (size_t)1024, (size_t)5000}) {
        WrittenMeter w;
        const std::vector<float> zero(n, 0.0f);
        w.feed(zero.data(), n);
        const Levels l = w.finish();
        EXPECT_EQ(l.samples, (n / 1024 + 1) * 1024) << n;
        EXPECT_NEAR(l.peakDb, 20 * std::log10(16.0 / 32768), 1e-6) << n;
        EXPECT_NEAR(l.dc, 16.0 / 32768, 1e-9) << n;
    }
    // 10 s of a tone at -10 dBFS peak, the last sample short of a whole
    // count, so 897 idle samples follow. Each decoded sample is the
    // nearest level: the peak, 647.6 of 2048, rounds up to 656 where the
    // tone dwells, so the decoded tone is 0.015 dB above the tone's -13.010.
    // The fill lies within the 0.2 s hang-over and counts as active (0.048
    // dB down); the envelope, two 30 ms smoothers, reaches the threshold
    // 15.9 dB below the level some 0.66 time constants (20 ms) in, and
    // those samples do not count. Within 10 ms of that onset, 0.005 dB.
    WrittenMeter w;
    const std::vector<float> v = sine(1031, std::pow(10.0, -10.0 / 20), 0, 8000 * 10 - 1);
    w.feed(v.data(), v.size());
    const double idle = alawDecode(kSilenceByte) / 32768.0;
    const size_t total = (v.size() / 1024 + 1) * 1024;
    double e = idle * idle * (double)(total - v.size());
    for (float x : v) {
        const double d = alawDecode(alawStep(x * kAlawScale).byte) / 32768.0;
        e += d * d;
    }
    EXPECT_NEAR(w.finish().activeDb, 10 * std::log10(e / ((double)total - 0.66 * 0.03 * 8000)), 0.005);
    // A 0.2 s burst: the fill after it lies in the hang-over and counts
    // as active, so the written file's level is below the burst's own.
    const std::vector<float> burst = speechlike::make(8000, 0.2, 0.5, 4);
    Meter alone(8000);
    alone.feed(burst.data(), burst.size());
    WrittenMeter written;
    written.feed(burst.data(), burst.size());
    EXPECT_LT(written.finish().activeDb, alone.finish().activeDb - 0.3);
}

namespace {

struct Curve {
    const char *name;
    std::function<double(double)> level;   // the written level at a gain
    double target, first, most;
};

void PrintTo(const Curve &c, std::ostream *os) { *os << c.name; }

class Search : public ::testing::TestWithParam<Curve> {};

// A limiter-like curve: 1 dB a dB up to a knee, then 0.25 dB a dB.
double knee(double g) { return g < 10 ? g - 30 : -20 + 0.25 * (g - 10); }

}  // namespace

// The search lands within its tolerance of the target in few tries on
// curves of the kinds that the preparation meets, never tries a gain
// above the most allowed, and says when the target lies beyond it (a
// level the limiter holds whatever the gain among them).
TEST_P(Search, LandsOrIsHeld)
{
    const Curve c = GetParam();
    GainSearch s(c.target, c.first, c.most);
    int tries = 0;
    for (double g; s.next(g); tries++) {
        ASSERT_LE(g, c.most);
        s.tried(g, c.level(g));
    }
    EXPECT_LE(tries, GainSearch::kMaxTries);
    EXPECT_NEAR(s.levelDb(), c.level(s.gainDb()), 1e-12);
    const bool reachable = c.level(c.most) >= c.target - GainSearch::kToleranceDb;
    if (reachable) {
        EXPECT_NEAR(s.levelDb(), c.target, GainSearch::kToleranceDb);
        EXPECT_FALSE(s.held());
    } else {
        EXPECT_TRUE(s.held());   // at the level the most gain gives, with no more gain than it needs
        EXPECT_NEAR(s.levelDb(), c.level(c.most), 1e-3);
        EXPECT_LE(s.gainDb(), c.most);
    }
}

INSTANTIATE_TEST_SUITE_P(Curves, Search, ::testing::Values(
    Curve{"linear", [](double g) { return g - 31.3; }, -20, 11.3, 40},
    Curve{"short_prompt_low", [](double g) { return g - 31.3 - 1.2; }, -20, 11.3, 40},
    Curve{"limited", knee, -19, 10.5, 40},
    Curve{"limited_far", knee, -15, 8, 40},
    Curve{"first_beyond_most", [](double g) { return g - 30; }, -20, 25, 12},
    Curve{"held", knee, -15, 12, 14},
    Curve{"held_flat", [](double g) { return std::min(g - 30, -26.1); }, -25, 1, 9},
    Curve{"steps", [](double g) { return std::floor((g - 30) * 200) / 200; }, -20, 9.7, 40},
    Curve{"too_quiet_to_measure", [](double g) { return g < -50 ? -HUGE_VAL : g; }, -20, -60, 0}));
