// The true peak of a stream, and the limiter's hold on it once the A-law
// step has rounded what it gives out, both judged by the reference
// reconstruction of truepeak_reference.h.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <set>
#include <string>

#include "core/alaw.h"
#include "core/clip.h"
#include "core/limiter.h"
#include "core/truepeak.h"
#include "speechlike.h"
#include "truepeak_reference.h"

using namespace wvecore;

namespace {

std::vector<float> tone(double hz, double peak, size_t n, double phase = 0)
{
    std::vector<float> v(n);
    const size_t fade = 160;   // 20 ms each end, so that the ends do not ring
    for (size_t i = 0; i < n; i++) {
        const double ramp = std::min({1.0, (double)i / fade, (double)(n - 1 - i) / fade});
        v[i] = (float)(peak * ramp * std::sin(2 * M_PI * hz * (double)i / 8000 + phase));
    }
    return v;
}

std::vector<float> clippedAt(std::vector<float> v, double level)
{
    for (float &x : v)
        x = (float)std::max(-level, std::min(level, (double)x));
    return v;
}

// White noise, uniform, of the given peak; the same seed the same samples.
std::vector<float> noise(size_t n, double peak, uint32_t seed = 7)
{
    std::vector<float> v(n);
    for (float &x : v) {
        seed = seed * 1664525u + 1013904223u;
        x = (float)(peak * ((double)(seed >> 8) / 8388608.0 - 1));
    }
    return v;
}

double meterDb(const std::vector<float> &v, size_t piece, truepeak::Loops loops = truepeak::Loops::kWidest)
{
    TruePeakMeter m(loops);
    for (size_t i = 0; i < v.size(); i += piece)
        m.feed(v.data() + i, std::min(piece, v.size() - i));
    return 20 * std::log10(m.finish());
}

struct PeakCase {
    std::string name;
    std::vector<float> v;
    double knownDb;   // the answer where it is known, else NaN
};

// A pulse band-limited to 3400 Hz, of the given peak, centred at the
// (fractional) sample at, added to v.
void addPulse(std::vector<float> &v, double at, double peak)
{
    for (size_t i = 0; i < v.size(); i++) {
        const double d = (double)i - at;
        if (std::fabs(d) < 400)
            v[i] += (float)(peak * (d == 0 ? 1 : std::sin(0.85 * M_PI * d) / (0.85 * M_PI * d)) * (0.5 + 0.5 * std::cos(M_PI * d / 400)));
    }
}

std::vector<PeakCase> peakCases()
{
    std::vector<float> burstAtEnd(4000, 0.0f), burstAtStart, burst(40);
    for (size_t i = 0; i < burst.size(); i++)
        burst[i] = (float)std::max(-0.6, std::min(0.6, 1.2 * std::sin(2 * M_PI * 3300 * (double)i / 8000)));
    std::copy(burst.begin(), burst.end(), burstAtEnd.end() - 40);
    burstAtStart = burst;
    burstAtStart.resize(4000, 0.0f);
    // A sample at 0.95, then a peak of 1 a quarter of a sample past
    // another, its samples at 0.93 and below: the largest sample does not
    // mark the peak's stretch.
    std::vector<float> offGrid(2000, 0.0f);
    addPulse(offGrid, 500, 0.95);
    addPulse(offGrid, 1200.25, 1.0);
    const double unknown = NAN;
    return {
        // Near the band edge, where a 4x filter reads low.
        {"tone_3400", tone(3400, 0.5, 8000, 0.3), -6.02},
        {"tone_3900", tone(3900, 0.5, 8000, 1.1), -6.02},
        // Every sample 3 dB below the crest.
        {"tone_2000_45deg", tone(2000, 0.5, 8000, M_PI / 4), -6.02},
        {"off_grid_after_a_sample", offGrid, 0.0},
        {"clipped_speech", clippedAt(speechlike::make(8000, 3, 2.0, 4), 0.7), unknown},
        {"clipped_noise", clippedAt(noise(8000, 1.0), 0.5), unknown},
        {"burst_at_end", burstAtEnd, unknown},
        {"burst_at_start", burstAtStart, unknown},
    };
}

// Within 0.03 dB of the reference (0.2 is asked for),
// the known answers within 0.05 dB, and the same whatever the size of the
// blocks it is fed in.
TEST(TruePeak, MatchesTheReference)
{
    for (const PeakCase &c : peakCases()) {
        const double ref = reference::truePeakDb(c.v);
        const double got = meterDb(c.v, 1000);
        EXPECT_NEAR(got, ref, 0.03) << c.name;
        if (!std::isnan(c.knownDb)) {
            EXPECT_NEAR(got, c.knownDb, 0.05) << c.name;
        }
        for (size_t piece : {1, 7, 33, 64, 100000})
            EXPECT_EQ(meterDb(c.v, piece), got) << c.name << " in pieces of " << piece;
    }
}

// The loops built for the widest vectors this processor has give the
// plain build's figure exactly, and both the reference's, in blocks that
// leave the vectors' groups part full: the cases above, and a longer
// stretch of loud speech where several stretches come near the peak.
TEST(TruePeak, EveryBuildOfTheLoopsGivesThePlainFigure)
{
    std::vector<PeakCase> cases = peakCases();
    cases.push_back({"loud_speech", speechlike::make(8000, 5, 1.5, 8), NAN});
    for (const PeakCase &c : cases) {
        const double ref = reference::truePeakDb(c.v);
        for (size_t piece : {1, 37, 1486, 100000}) {
            const double plain = meterDb(c.v, piece, truepeak::Loops::kPlain);
            EXPECT_EQ(meterDb(c.v, piece, truepeak::Loops::kWidest), plain) << c.name << " in pieces of " << piece;
            EXPECT_NEAR(plain, ref, 0.03) << c.name << " in pieces of " << piece;
        }
    }
}

// The meter looks only at the stretches that could hold the peak: its
// figure is exactly the largest fine peak of every stretch, on sounds whose
// quiet stretches after a loud one the coarse pass passes over (a peak
// after a long quiet, a slightly higher one later, quiet speech after a
// loud word), in blocks that split the coarse pass's groups anywhere.
TEST(TruePeak, FindsThePeakOfEveryStretch)
{
    std::vector<float> later(6000, 0.0f), quietAfterLoud = speechlike::make(8000, 2, 1.0, 3);
    addPulse(later, 700.4, 0.5);
    addPulse(later, 3001.7, 0.52);
    addPulse(later, 5100.1, 0.02);
    for (size_t i = 4000; i < quietAfterLoud.size(); i++)
        quietAfterLoud[i] *= 0.05f;
    addPulse(quietAfterLoud, 7000.3, 0.6);
    const std::vector<std::pair<std::string, std::vector<float>>> cases = {
        {"pulses", later},
        {"quiet_after_loud", quietAfterLoud},
        {"speech", speechlike::make(8000, 7, 1.0, 5)},
    };
    for (const auto &c : cases) {
        std::vector<float> padded((size_t)truepeak::kSide, 0.0f);
        padded.insert(padded.end(), c.second.begin(), c.second.end());
        padded.resize(padded.size() + (size_t)truepeak::kSide, 0.0f);
        double all = 0;
        for (size_t i = 0; i + 1 < c.second.size(); i++)
            all = std::max(all, truepeak::fine(padded.data() + truepeak::kSide + i));
        for (truepeak::Loops loops : {truepeak::Loops::kPlain, truepeak::Loops::kWidest})
            for (size_t piece : {37, 1486}) {
                EXPECT_EQ(meterDb(c.second, piece, loops), 20 * std::log10(all)) << c.first << " in pieces of " << piece;
            }
    }
}

// Nothing, silence and the shortest sounds.
TEST(TruePeak, EdgeCases)
{
    TruePeakMeter none;
    EXPECT_EQ(none.finish(), 0.0);
    const std::vector<float> quiet(5000, 0.0f);
    EXPECT_EQ(meterDb(quiet, 512), -INFINITY);
    for (const std::vector<float> &v : {std::vector<float>{-0.25f}, std::vector<float>{0.1f, -0.4f},
                                        std::vector<float>{0.3f, 0.3f, 0.3f}}) {
        TruePeakMeter m;
        m.feed(v.data(), v.size());
        EXPECT_NEAR(m.finish(), reference::truePeak(v), 1e-4) << v.size();
    }
}

// The aim below the ceiling: half a step of the ceiling's A-law segment
// (on the step's scale of +-2048), then 0.02 dB.
TEST(Limiter, AimsBelowTheCeilingByTheStep)
{
    struct Case {
        double ceilingOfScale, halfStep;
    };
    for (Case c : {Case{2048, 32}, Case{1450, 32}, Case{1024, 32}, Case{1000, 16}, Case{300, 8}, Case{40, 1},
                   Case{20, 1}}) {
        const double want = (c.ceilingOfScale - c.halfStep) / 2048 * std::pow(10.0, -0.02 / 20);
        EXPECT_NEAR(Limiter::aimFor(c.ceilingOfScale / 2048), want, 1e-9) << c.ceilingOfScale;
    }
}

std::vector<float> limited(const std::vector<float> &in, double ceiling, uint64_t &touched)
{
    Limiter l(8000, ceiling);
    std::vector<float> out(in.size() + l.delay());
    size_t k = 0;
    for (size_t i = 0; i < in.size(); i += 500)
        k += l.feed(in.data() + i, std::min<size_t>(500, in.size() - i), out.data() + k);
    k += l.finish(out.data() + k);
    out.resize(k);
    touched = l.touched();
    return out;
}

// The A-law step as the core takes it, decoded.
std::vector<float> coreStep(const std::vector<float> &v)
{
    std::vector<float> o;
    for (float x : v)
        o.push_back((float)(alawDecode(alawStep(x * kAlawScale).byte) / 32768.0));
    return o;
}

// A step of its own: each sample to the nearest level the A-law bytes
// decode to.
std::vector<float> nearestStep(const std::vector<float> &v)
{
    std::set<double> levels;
    for (int b = 0; b < 256; b++)
        levels.insert(alawDecode((uint8_t)b) / 32768.0);
    std::vector<float> o;
    for (float x : v) {
        auto hi = levels.lower_bound(x);
        double best = hi == levels.end() ? *levels.rbegin() : *hi;
        if (hi != levels.begin() && std::fabs(*std::prev(hi) - x) < std::fabs(best - x))
            best = *std::prev(hi);
        o.push_back((float)best);
    }
    return o;
}

// What the limiter gives out, rounded by the A-law step (the core's and
// a nearest-level one), has its true peak at most 0.15 dB over the
// ceiling by the reference, and no more than 0.4 dB under it where the
// input went over.
TEST(Limiter, WrittenTruePeakHoldsTheCeiling)
{
    struct Case {
        std::string name;
        std::vector<float> v;
        double ceilingDb;
    };
    const std::vector<float> loud = speechlike::make(8000, 3, 1.6, 2);
    const std::vector<float> clipped = clippedAt(speechlike::make(8000, 3, 4.0, 6), 1.0);
    const std::vector<float> harsh = clippedAt(noise(16000, 1.0, 3), 0.9);
    const std::vector<float> edge = tone(3400, 0.95, 8000, 0.7);
    for (const Case &c : {Case{"speech_-3", loud, -3}, Case{"speech_-1", loud, -1}, Case{"speech_0", loud, 0},
                          Case{"clipped_speech_-3", clipped, -3}, Case{"clipped_speech_-1", clipped, -1},
                          Case{"clipped_noise_-1", harsh, -1}, Case{"tone_3400_-3", edge, -3},
                          Case{"speech_-20", loud, -20}}) {
        uint64_t touched = 0;
        const std::vector<float> out = limited(c.v, std::pow(10.0, c.ceilingDb / 20), touched);
        ASSERT_EQ(out.size(), c.v.size()) << c.name;
        EXPECT_GT(touched, 0u) << c.name;
        for (const auto &written : {coreStep(out), nearestStep(out)}) {
            const double tp = reference::truePeakDb(written);
            EXPECT_LE(tp, c.ceilingDb + 0.15) << c.name;
            EXPECT_GE(tp, c.ceilingDb - 0.4) << c.name;
        }
    }
}

}  // namespace
