// The meter against signals whose figures are known: steady sines, one
// piece of speech-like sound at several gains and padded with silence,
// digital silence, and the ends of padded speech.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "core/meter.h"
#include "speechlike.h"

using namespace wvecore;

namespace {

Levels measure(const std::vector<float> &v, double rate = 8000, size_t piece = 1000)
{
    Meter m(rate);
    for (size_t i = 0; i < v.size(); i += piece)
        m.feed(v.data() + i, std::min(piece, v.size() - i));
    return m.finish();
}

std::vector<float> sine(double rate, double hz, double db, double seconds)
{
    std::vector<float> v((size_t)(rate * seconds));
    const double a = std::pow(10.0, db / 20) * std::sqrt(2.0);
    for (size_t i = 0; i < v.size(); i++)
        v[i] = (float)(a * std::sin(2 * M_PI * hz * (double)i / rate));
    return v;
}

std::vector<float> scaled(std::vector<float> v, double db)
{
    for (float &x : v)
        x = (float)(x * std::pow(10.0, db / 20));
    return v;
}

struct Tone {
    double rate, hz, db;
};

class MeterSine : public ::testing::TestWithParam<Tone> {};

// A steady sine is active throughout: its active level is its RMS.
TEST_P(MeterSine, ActiveLevelIsTheRms)
{
    const Tone t = GetParam();
    const Levels l = measure(sine(t.rate, t.hz, t.db, 2), t.rate);
    ASSERT_TRUE(l.active);
    EXPECT_NEAR(l.rmsDb, t.db, 0.05);
    EXPECT_NEAR(l.activeDb, t.db, 0.2);
    EXPECT_GT(l.activity, 0.97);
    EXPECT_NEAR(l.peakDb, t.db + 3.01, 0.1);
    EXPECT_NEAR(l.dc, 0, 1e-3);
    EXPECT_EQ(l.clipped, t.db < -3.1 ? 0u : l.clipped);   // a full-scale sine reaches 1
}

INSTANTIATE_TEST_SUITE_P(Levels, MeterSine, ::testing::Values(
    Tone{8000, 1000, -3.01}, Tone{8000, 440, -20}, Tone{8000, 150, -45}, Tone{8000, 3000, -60},
    Tone{44100, 1000, -10}, Tone{16000, 250, -30}));

// One piece of speech: the level follows a gain exactly, and padding it
// with as much silence again leaves the level and halves the activity.
TEST(Meter, SpeechFollowsGainAndIgnoresSilence)
{
    const std::vector<float> speech = speechlike::make(8000, 8, 0.5);
    const Levels base = measure(speech);
    ASSERT_TRUE(base.active);
    EXPECT_LT(base.activity, 0.95);   // the gaps are not active
    EXPECT_GT(base.activity, 0.4);
    EXPECT_GT(base.peakDb - base.activeDb, 6);
    for (double gain : {-40.0, -20.0, -6.0, 3.0}) {
        const Levels l = measure(scaled(speech, gain));
        ASSERT_TRUE(l.active) << gain;
        EXPECT_NEAR(l.activeDb, base.activeDb + gain, 0.1) << gain;
        EXPECT_NEAR(l.activity, base.activity, 0.02) << gain;
    }
    std::vector<float> padded(speech.size() / 2, 0.0f);
    padded.insert(padded.end(), speech.begin(), speech.end());
    padded.insert(padded.end(), speech.size() - speech.size() / 2, 0.0f);
    const Levels l = measure(padded);
    EXPECT_NEAR(l.activeDb, base.activeDb, 0.3);
    EXPECT_NEAR(l.activity, base.activity / 2, 0.03);
    EXPECT_NEAR(l.rmsDb, base.rmsDb - 3.01, 0.01);
}

// The hang-over: gaps shorter than 0.2 s count as active, so a tone
// broken by 100 ms gaps has its long-term level; gaps of 1 s are not
// active but for the hang-over.
TEST(Meter, HangOverBridgesShortGaps)
{
    auto bursts = [](double on, double off) {
        std::vector<float> v;
        const std::vector<float> tone = sine(8000, 1000, -20, on);
        while (v.size() < 8000 * 6) {
            v.insert(v.end(), tone.begin(), tone.end());
            v.insert(v.end(), (size_t)(8000 * off), 0.0f);
        }
        return v;
    };
    Levels l = measure(bursts(0.1, 0.1));
    EXPECT_GT(l.activity, 0.95);
    EXPECT_NEAR(l.activeDb, l.rmsDb, 0.25);
    EXPECT_NEAR(l.rmsDb, -23.01, 0.1);
    // The tone, its hang-over and the envelope's decay, of each 1.5 s.
    l = measure(bursts(0.5, 1.0));
    EXPECT_GT(l.activity, (0.5 + 0.2) / 1.5);
    EXPECT_LT(l.activity, (0.5 + 0.35) / 1.5);
    EXPECT_GT(l.activeDb, l.rmsDb + 2);   // the long gaps do not lower it
}

// Digital silence has no level, and nothing is not a crash.
TEST(Meter, SilenceHasNoLevel)
{
    for (size_t n : {0, 1, 8000 * 3}) {
        const Levels l = measure(std::vector<float>(n, 0.0f));
        EXPECT_EQ(l.samples, n);
        EXPECT_FALSE(l.active);
        EXPECT_FALSE(l.energy);
        EXPECT_EQ(l.clipped, 0u);
    }
    // One lone sample is a level, with its ends on it.
    std::vector<float> one(8000, 0.0f);
    one[4000] = 0.5f;
    const Levels l = measure(one);
    ASSERT_TRUE(l.active);
    EXPECT_LE(l.first, 4000u);
    EXPECT_GE(l.last, 4000u);
}

// The silence before and after speech padded with known lengths, and the
// same however the stream is cut into pieces; a stretch past full scale
// is counted as clipped.
TEST(Meter, LeadAndTrailOfPaddedSpeech)
{
    const std::vector<float> speech = speechlike::make(8000, 2.5, 0.8, 7);
    for (auto pad : {std::pair<double, double>{0.5, 1.5}, {2.0, 3.0}, {0.0, 0.3}}) {
        std::vector<float> v((size_t)(pad.first * 8000), 0.0f);
        v.insert(v.end(), speech.begin(), speech.end());
        v.insert(v.end(), (size_t)(pad.second * 8000), 0.0f);
        for (size_t piece : {1, 333, 100000}) {
            const Levels l = measure(v, 8000, piece);
            ASSERT_TRUE(l.active);
            EXPECT_NEAR((double)l.lead / 8000, pad.first, 0.02) << piece;
            EXPECT_NEAR((double)l.trail / 8000, pad.second, 0.02) << piece;
            EXPECT_EQ(l.lead + l.trail + (l.last - l.first + 1), v.size());
        }
    }
    std::vector<float> hot = speech;
    std::fill(hot.begin() + 100, hot.begin() + 150, 1.01f);
    EXPECT_EQ(measure(hot).clipped, 50u);
}

}  // namespace

// The ends' level bins are the formula's, floor(16 log2 v) + 576 within
// 0 .. 639, for values a few doubles either side of every sixteenth of an
// octave over the bins and beyond them (subnormal ones too), and across
// the range.
TEST(Meter, BinIsTheFormulas)
{
    auto formula = [](double v) {
        const int b = (int)std::floor(std::log2(v) * 16) + 576;
        return std::min(std::max(b, 0), 639);
    };
    for (int b = -1100; b <= 700; b++) {
        double v = std::exp2((b - 576) / 16.0);
        for (int k = 0; k < 3; k++)
            v = std::nextafter(v, 0.0);
        for (int k = 0; k < 7; k++, v = std::nextafter(v, 1e9))
            ASSERT_EQ(wvecore::Meter::bin(v), formula(v)) << v;
    }
    for (double v = 1e-13; v < 100; v *= 1.0003)
        ASSERT_EQ(wvecore::Meter::bin(v), formula(v)) << v;
}
