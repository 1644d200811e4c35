// The steps that shape a prompt before its encoding: the high-pass, the
// true-peak limiter and the trim.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "core/highpass.h"
#include "core/limiter.h"
#include "speechlike.h"
#include "core/trim.h"

using namespace wvecore;

namespace {

std::vector<float> sine(double hz, double peak, size_t n, double phase = 0, double rate = 8000)
{
    std::vector<float> v(n);
    for (size_t i = 0; i < n; i++)
        v[i] = (float)(peak * std::sin(2 * M_PI * hz * (double)i / rate + phase));
    return v;
}

double rms(const std::vector<float> &v, size_t from, size_t to)
{
    double s = 0;
    for (size_t i = from; i < to; i++)
        s += (double)v[i] * v[i];
    return std::sqrt(s / (double)(to - from));
}

// The peak between the samples, found 16x oversampled with a long sinc:
// an independent look at what the limiter holds.
double truePeak(const std::vector<float> &v)
{
    double top = 0;
    for (size_t i = 0; i + 1 < v.size(); i++)
        for (int f = 0; f < 16; f++) {
            const double t = (double)i + f / 16.0;
            double y = 0;
            for (long k = (long)i - 64; k <= (long)i + 64; k++) {
                if (k < 0 || k >= (long)v.size())
                    continue;
                const double d = t - (double)k, w = 0.5 + 0.5 * std::cos(M_PI * d / 65);
                y += v[(size_t)k] * (d == 0 ? 1 : std::sin(M_PI * d) / (M_PI * d)) * w;
            }
            top = std::max(top, std::fabs(y));
        }
    return top;
}

// -3 dB at the corner, the band above it kept, DC and the rumble below it gone.
TEST(HighPass, CornerBandAndDc)
{
    struct Case {
        double hz, gainDb, tol;
    };
    for (Case c : {Case{80, -3.01, 0.05}, Case{800, 0, 0.05}, Case{20, -24.1, 0.3}}) {
        HighPass h;
        ASSERT_TRUE(h.start(80, 8000));
        std::vector<float> v = sine(c.hz, 0.5, 16000);
        h.run(v.data(), v.size());
        EXPECT_NEAR(20 * std::log10(rms(v, 8000, 16000) / (0.5 / std::sqrt(2.0))), c.gainDb, c.tol) << c.hz;
    }
    HighPass h;
    ASSERT_TRUE(h.start(100, 8000));
    std::vector<float> dc(8000, 0.25f);
    h.run(dc.data(), dc.size());
    EXPECT_LT(std::fabs(dc.back()), 1e-4);
    EXPECT_FALSE(h.start(0, 8000));
    EXPECT_FALSE(h.start(4000, 8000));
}

std::vector<float> limit(const std::vector<float> &in, double ceiling, uint64_t &touched, size_t piece = 700)
{
    Limiter l(8000, ceiling);
    std::vector<float> out(in.size() + l.delay());
    size_t k = 0;
    for (size_t i = 0; i < in.size(); i += piece)
        k += l.feed(in.data() + i, std::min(piece, in.size() - i), out.data() + k);
    k += l.finish(out.data() + k);
    out.resize(k);
    touched = l.touched();
    return out;
}

// Below the ceiling the limiter is a delay and touches nothing.
TEST(Limiter, QuietPassesUntouched)
{
    const std::vector<float> in = speechlike::make(8000, 2, 0.5);
    uint64_t touched = 99;
    EXPECT_EQ(limit(in, 0.9, touched), in);
    EXPECT_EQ(touched, 0u);
}

// Peaks above the ceiling, between the samples too (a quarter-rate sine
// at 45 degrees has its samples 3 dB below its peak), held at the
// ceiling; the gain ramps, never steps; the sound keeps its length.
TEST(Limiter, HoldsTruePeaksWithoutSteps)
{
    const double ceiling = std::pow(10.0, -1 / 20.0);
    std::vector<float> burst = sine(2000, 0.95, 4000, M_PI / 4);   // samples at 0.67
    std::vector<float> speech = speechlike::make(8000, 2, 1.6);    // 4 dB over full scale
    for (const auto &in : {burst, speech}) {
        uint64_t touched = 0;
        const std::vector<float> out = limit(in, ceiling, touched);
        ASSERT_EQ(out.size(), in.size());
        EXPECT_GT(touched, 0u);
        EXPECT_LE(20 * std::log10(truePeak(out)), -1 + 0.1);
        // The gain at each sample, where the input is not near zero.
        double worst = 0;
        for (size_t i = 1; i < in.size(); i++) {
            if (std::fabs(in[i]) < 0.2 || std::fabs(in[i - 1]) < 0.2)
                continue;
            const double g = out[i] / in[i];
            EXPECT_LE(g, 1.0 + 1e-6);
            worst = std::max(worst, std::fabs(g - out[i - 1] / in[i - 1]));
        }
        EXPECT_LT(worst, 0.1);
    }
    // The burst's samples alone are below the ceiling: only the true peak
    // calls for the gain.
    uint64_t touched = 0;
    limit(burst, ceiling, touched);
    EXPECT_LT(*std::max_element(burst.begin(), burst.end()), ceiling);
    EXPECT_GT(touched, 3000u);
}

struct CutCase {
    uint64_t n, first, last, lead, tail;
    Cut want;
};

// Where to cut: inside the input where it has the lead and tail, padded
// with silence where it has less.
TEST(Trim, CutPoints)
{
    for (const CutCase &c : {
             CutCase{40000, 16000, 30000, 2000, 4000, Cut{14000, 34001, 0, 0}},
             CutCase{40000, 500, 39000, 2000, 4000, Cut{0, 40000, 1500, 3001}},
             CutCase{10, 0, 9, 3, 2, Cut{0, 10, 3, 2}},
             CutCase{40000, 16000, 30000, 0, 0, Cut{16000, 30001, 0, 0}}}) {
        const Cut g = cutPoints(c.n, c.first, c.last, c.lead, c.tail);
        EXPECT_EQ(g.from, c.want.from) << c.first;
        EXPECT_EQ(g.to, c.want.to) << c.first;
        EXPECT_EQ(g.padBefore, c.want.padBefore) << c.first;
        EXPECT_EQ(g.padAfter, c.want.padAfter) << c.first;
    }
}

// The kept samples, faded at a cut and not at the input's own ends,
// however the stream comes in pieces.
TEST(Trim, KeepsAndFades)
{
    const std::vector<float> in(1000, 1.0f);
    for (size_t piece : {1, 64, 1000}) {
        for (const Cut &c : {Cut{100, 900, 0, 0}, Cut{0, 1000, 5, 5}}) {
            Trimmer t(c, in.size(), 80);
            std::vector<float> out(in.size());
            size_t k = 0;
            for (size_t i = 0; i < in.size(); i += piece)
                k += t.feed(in.data() + i, std::min(piece, in.size() - i), out.data() + k);
            ASSERT_EQ(k, c.to - c.from);
            const bool cut = c.from > 0;
            EXPECT_EQ(out[0] < 0.01f, cut);
            EXPECT_EQ(out[k - 1] < 0.01f, cut);
            EXPECT_EQ(out[79] > 0.99f, true);
            EXPECT_EQ(out[40] < 0.9f, cut);
            EXPECT_EQ(out[k / 2], 1.0f);
        }
    }
}

}  // namespace
