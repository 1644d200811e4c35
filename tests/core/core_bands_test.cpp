// The band figures against signals whose spectra are known: tones in and
// out of the bands, white noise (energy in proportion to bandwidth), white
// noise differenced (energy 4 sin^2(pi f / fs), integrated exactly), a DC
// offset that counts in no band, and a stream fed in pieces of any size.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "core/bands.h"

using namespace wvecore;

namespace {

constexpr double kRate = 8000;

BandEnergies measure(const std::vector<float> &v, size_t piece = 1000)
{
    BandMeter m(kRate);
    for (size_t i = 0; i < v.size(); i += piece)
        m.feed(v.data() + i, std::min(piece, v.size() - i));
    return m.finish();
}

// Sums of sines, each (Hz, amplitude), n samples.
std::vector<float> tones(std::initializer_list<std::pair<double, double>> parts, size_t n)
{
    std::vector<float> v(n, 0.0f);
    for (auto &p : parts)
        for (size_t i = 0; i < n; i++)
            v[i] += (float)(p.second * std::sin(2 * M_PI * p.first * (double)i / kRate + 0.3));
    return v;
}

std::vector<float> noise(size_t n, double rms, unsigned seed = 7)
{
    std::mt19937 g(seed);
    std::normal_distribution<double> d(0, rms);
    std::vector<float> v(n);
    for (float &x : v)
        x = (float)d(g);
    return v;
}

double db(double r) { return 10 * std::log10(r); }

// Tones: each band's share is the tones' power ratio; a tone in the speech
// band alone leaves the other bands empty to far below any limit.
TEST(Bands, TonesOfKnownPowers)
{
    struct Case {
        std::vector<float> v;
        double edge, rumble, tol;
    };
    const size_t n = 3 * 8000;
    for (const Case &c : {
             Case{tones({{1000, 0.5}, {3700, 0.05}}, n), -20, -999, 0.05},
             Case{tones({{440, 0.3}, {2100, 0.3}, {3800, 0.3 * std::pow(10, -35 / 20.0)}}, n), -35 - db(2), -999,
                  0.05},
             Case{tones({{1000, 0.5}, {50, 0.5 * std::pow(10, -30 / 20.0)}}, n), -999, -30, 0.05},
             Case{tones({{1000, 0.5}, {120, 0.25}, {3600, 0.125}}, n), -12.04, -6.02, 0.05},
         }) {
        const BandEnergies e = measure(c.v);
        ASSERT_GT(e.speech, 0);
        if (c.edge > -900)
            EXPECT_NEAR(e.edgeDb(), c.edge, c.tol);
        else
            EXPECT_LT(e.edgeDb(), -80);
        if (c.rumble > -900)
            EXPECT_NEAR(e.rumbleDb(), c.rumble, c.tol);
        else
            EXPECT_LT(e.rumbleDb(), -80);
    }
}

// Noise of known spectra: white noise's bands in proportion to their
// widths, and white noise differenced (y[i] = x[i] - x[i-1], power
// 4 sin^2(pi f / fs), whose integral is 2f - (fs / pi) sin(2 pi f / fs)),
// so that the bands' edges and the weight of each bin are both held to
// the answer.
TEST(Bands, NoiseOfKnownSpectra)
{
    const std::vector<float> w = noise(60 * 8000, 0.1);
    const BandEnergies white = measure(w);
    EXPECT_NEAR(white.edgeDb(), db(600.0 / 3100), 0.1);
    // The lowest half bin (8 Hz) and each frame's mean are left out of the rumble.
    EXPECT_NEAR(white.rumbleDb(), db(200.0 / 3100), 0.3);

    std::vector<float> d(w.size());
    for (size_t i = 1; i < w.size(); i++)
        d[i] = w[i] - w[i - 1];
    auto integral = [](double f) { return 2 * f - kRate / M_PI * std::sin(2 * M_PI * f / kRate); };
    const double speech = integral(3400) - integral(300);
    const BandEnergies diff = measure(d);
    EXPECT_NEAR(diff.edgeDb(), db((integral(4000) - integral(3400)) / speech), 0.1);
    EXPECT_NEAR(diff.rumbleDb(), db(integral(200) / speech), 0.3);   // a few bins, steep
}

// A DC offset is in no band: it changes neither figure of noise under it,
// and a constant alone (a .WVE file's idle fill) has no band energy at all.
TEST(Bands, DcCountsInNoBand)
{
    std::vector<float> v = noise(10 * 8000, 0.05);
    const BandEnergies plain = measure(v);
    for (float &x : v)
        x += 0.2f;
    const BandEnergies offset = measure(v);
    EXPECT_NEAR(offset.edgeDb(), plain.edgeDb(), 0.01);
    EXPECT_NEAR(offset.rumbleDb(), plain.rumbleDb(), 0.01);
    const BandEnergies idle = measure(std::vector<float>(8000, 16 / 32768.0f));
    EXPECT_LT(idle.speech + idle.edge + idle.rumble, 1e-20);
    const BandEnergies none = measure({});
    EXPECT_EQ(none.speech, 0);
}

// Fed in pieces of any size the figures are the same, a stream shorter
// than a frame and one that ends mid-frame included.
TEST(Bands, PiecesOfAnySize)
{
    for (size_t n : {300, 512, 700, 8000 + 77}) {
        const std::vector<float> v = tones({{1000, 0.5}, {3700, 0.1}, {100, 0.1}}, n);
        const BandEnergies whole = measure(v, n);
        ASSERT_GT(whole.speech, 0) << n;
        for (size_t piece : {1, 3, 255, 256, 257, 4096}) {
            const BandEnergies e = measure(v, piece);
            EXPECT_DOUBLE_EQ(e.speech, whole.speech) << n << " " << piece;
            EXPECT_DOUBLE_EQ(e.edge, whole.edge) << n << " " << piece;
            EXPECT_DOUBLE_EQ(e.rumble, whole.rumble) << n << " " << piece;
        }
        EXPECT_NEAR(whole.edgeDb(), -13.98, n < 2000 ? 1.5 : 0.2) << n;
    }
}

}  // namespace
