// The speech's ends and the noise floor they are found against: speech
// inserted at known sample positions into silence, white and pink noise
// and hum; the floor of known signals against a model of the band's
// filters written here.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "core/meter.h"
#include "core/noisefloor.h"
#include "speechlike.h"

using namespace wvecore;

namespace {

constexpr double kRate = 8000;

Levels measure(const std::vector<float> &v, size_t piece = 777)
{
    Meter m(kRate);
    for (size_t i = 0; i < v.size(); i += piece)
        m.feed(v.data() + i, std::min(piece, v.size() - i));
    return m.finish();
}

double rmsDb(const std::vector<float> &v)
{
    double e = 0;
    for (float x : v)
        e += (double)x * x;
    return 10 * std::log10(e / (double)v.size());
}

void setLevel(std::vector<float> &v, double now, double want)
{
    const double k = std::pow(10.0, (want - now) / 20);
    for (float &x : v)
        x = (float)(x * k);
}

/* Pink noise: white noise through a sum of first-order low-passes whose
   poles are spread evenly in log frequency (-3 dB an octave, within
   about 0.5 dB, over the band). */
std::vector<float> pink(size_t n, uint32_t seed)
{
    std::vector<float> w = speechlike::white(n, seed), v(n);
    const double poles[] = {0.99886, 0.99332, 0.96900, 0.86650, 0.55000, -0.7616};
    const double gains[] = {0.0555179, 0.0750759, 0.1538520, 0.3104856, 0.5329522, -0.0168980};
    double b[7] = {0};
    for (size_t i = 0; i < n; i++) {
        const double x = w[i];
        double sum = 0;
        for (int k = 0; k < 6; k++) {
            b[k] = poles[k] * b[k] + x * gains[k];
            sum += b[k];
        }
        v[i] = (float)(sum + b[6] + x * 0.5362);
        b[6] = x * 0.115926;
    }
    return v;
}

std::vector<float> tone(size_t n, double hz, double db)
{
    std::vector<float> v(n);
    const double a = std::pow(10.0, db / 20) * std::sqrt(2.0);
    for (size_t i = 0; i < n; i++)
        v[i] = (float)(a * std::sin(2 * M_PI * hz * (double)i / kRate + 0.3));
    return v;
}

enum class Bed { Silence, White, Pink, Hum, Dc };

struct Case {
    Bed bed;
    double below;    /* the bed's level under the speech's active level, dB */
    double level;    /* the speech's active level, dBFS */
    double boundMs;  /* the ends within this of the true ones */
};

std::string name(const Case &c)
{
    const char *beds[] = {"silence", "white", "pink", "hum", "dc"};
    return std::string(beds[(int)c.bed]) + " " + std::to_string((int)c.below) + " dB under speech at " +
           std::to_string((int)c.level);
}

class Ends : public ::testing::TestWithParam<Case> {};

// The speech starts and ends at known samples of a bed of silence, noise
// or hum; its first and last sample, and the silence around them, are
// found within the bound, for several pieces of speech and places.
TEST_P(Ends, FoundNearTheTrueOnes)
{
    const Case c = GetParam();
    const struct {
        double lead, trail;
    } places[] = {{1.05, 2.33}, {0.3, 0.6}, {2.0, 0.25}};
    for (uint32_t seed = 1; seed <= 4; seed++)
        for (auto at : places) {
            std::vector<float> speech = speechlike::make(kRate, 1.2 + 0.4 * seed, 0.5, seed);
            setLevel(speech, measure(speech).activeDb, c.level);
            const size_t lead = (size_t)(at.lead * kRate), trail = (size_t)(at.trail * kRate);
            const size_t total = lead + speech.size() + trail;
            std::vector<float> v(total, 0.0f);
            if (c.bed != Bed::Silence) {
                std::vector<float> bed = c.bed == Bed::White ? speechlike::white(total, seed)
                                       : c.bed == Bed::Pink  ? pink(total, seed)
                                       : c.bed == Bed::Hum   ? tone(total, 50, 0)
                                                             : std::vector<float>(total, 1.0f);
                setLevel(bed, rmsDb(bed), c.level - c.below);
                v = bed;
            }
            for (size_t i = 0; i < speech.size(); i++)
                v[lead + i] += speech[i];
            const Levels l = measure(v);
            ASSERT_TRUE(l.active);
            const std::string where = name(c) + ", seed " + std::to_string(seed) + ", lead " +
                                      std::to_string(at.lead);
            EXPECT_NEAR((double)l.first, (double)lead, c.boundMs * kRate / 1000) << where;
            EXPECT_NEAR((double)l.last, (double)(lead + speech.size() - 1), c.boundMs * kRate / 1000) << where;
            EXPECT_EQ(l.lead, l.first);
            EXPECT_EQ(l.trail, total - 1 - l.last);
        }
}

INSTANTIATE_TEST_SUITE_P(Beds, Ends, ::testing::Values(
    Case{Bed::Silence, 0, -26, 30}, Case{Bed::Silence, 0, -10, 30},
    Case{Bed::Silence, 0, -60, 30},   // a quiet recording
    Case{Bed::White, 40, -26, 30}, Case{Bed::White, 30, -26, 30}, Case{Bed::White, 20, -26, 60},
    Case{Bed::Pink, 40, -26, 30}, Case{Bed::Pink, 30, -26, 30}, Case{Bed::Pink, 20, -26, 60},
    Case{Bed::White, 20, -50, 60},
    Case{Bed::Hum, 17, -23, 60}, Case{Bed::Hum, 10, -23, 60},
    Case{Bed::Dc, -10, -26, 30}));   // an offset 10 dB above the speech

// Whether a stream holds speech: sound that rises above its noise floor
// somewhere. Speech in silence or in noise 20 dB under it does, and so
// does a tone between two silences; digital silence, a constant (a .WVE
// file's idle fill), steady noise and a steady tone do not.
TEST(Speech, IsSoundAboveItsNoiseFloor)
{
    const size_t n = 3 * (size_t)kRate;
    std::vector<float> speech = speechlike::make(kRate, 2, 0.5, 3);
    std::vector<float> inNoise = speechlike::white(speech.size(), 4);
    setLevel(inNoise, rmsDb(inNoise), measure(speech).activeDb - 20);
    for (size_t i = 0; i < speech.size(); i++)
        inNoise[i] += speech[i];
    std::vector<float> burst(4000, 0.0f), t = tone(8000, 1000, -20);
    burst.insert(burst.end(), t.begin(), t.end());
    burst.resize(burst.size() + 4000, 0.0f);
    std::vector<float> noise = speechlike::white(n, 5);
    setLevel(noise, rmsDb(noise), -40);
    const struct {
        const char *what;
        std::vector<float> v;
        bool speech;
    } cases[] = {
        {"speech in silence", speech, true},
        {"speech in noise 20 dB under it", inNoise, true},
        {"a tone between silences", burst, true},
        {"digital silence", std::vector<float>(n, 0.0f), false},
        {"the idle fill", std::vector<float>(n, 16.0f / 32768), false},
        {"white noise", noise, false},
        {"a steady tone", tone(n, 1000, -20), false},
    };
    for (auto &c : cases)
        EXPECT_EQ(measure(c.v).speech, c.speech) << c.what;
}

/* The sine integral, by Simpson's rule. */
double sinIntegral(double x)
{
    const int steps = 2000;
    const double h = x / steps;
    double sum = 0;
    for (int i = 0; i <= steps; i++) {
        const double t = i * h, f = t == 0 ? 1 : std::sin(t) / t;
        sum += f * (i == 0 || i == steps ? 1 : i % 2 ? 4 : 2);
    }
    return sum * h / 3;
}

// A resampler's ringing where its input starts off zero (a DC offset
// removed after it): the step from nothing to the offset through an ideal
// low-pass at the band's top, less the offset, over the first 4 ms. It
// fades in the envelope long before any syllable would, so the speech
// starts where the speech does, at every level down to the quietest and
// for offsets up to half of full scale. A sound at the start that lasts as
// long as a short syllable, or speech from the first sample, still counts.
TEST(EndsAtTheStart, RingingIsNotSpeechButSoundIs)
{
    const size_t ring = 32, lead = 4000;
    for (double offset : {0.15, 0.5})
        for (double level : {-26.0, -60.0}) {
            std::vector<float> speech = speechlike::make(kRate, 1.6, 0.5, 2);
            setLevel(speech, measure(speech).activeDb, level);
            std::vector<float> v(lead + speech.size() + 2400, 0.0f);
            for (size_t i = 0; i < ring; i++)
                v[i] = (float)(offset * (sinIntegral(M_PI * (double)i) / M_PI - 0.5) *
                               std::cos(M_PI / 2 * (double)i / ring));
            for (size_t i = 0; i < speech.size(); i++)
                v[lead + i] = speech[i];
            const std::string where = "offset " + std::to_string(offset) + ", speech at " + std::to_string(level);
            EXPECT_NEAR((double)measure(v).first, (double)lead, 0.03 * kRate) << where;
            const std::vector<float> burst = tone(800, 1000, level);   // 0.1 s
            std::copy(burst.begin(), burst.end(), v.begin());
            EXPECT_LT(measure(v).first, 0.03 * kRate) << where;
            speech.resize(speech.size() + 2400, 0.0f);
            EXPECT_LT(measure(speech).first, 0.03 * kRate) << where;
        }
}

/* The band's power gain at hz: the analog Butterworth responses the
   filters are made from (fourth order high, second order low), at the
   frequency the bilinear transform maps hz to. */
double bandGain(double hz)
{
    const double lo = std::tan(M_PI * TelephoneBand::kLowHz / kRate), hi = std::tan(M_PI * TelephoneBand::kHighHz / kRate);
    const double t = std::tan(M_PI * hz / kRate);
    return 1 / ((1 + std::pow(lo / t, 8)) * (1 + std::pow(t / hi, 4)));
}

/* The share of white noise's power the band passes, in dB. */
double whiteInBandDb()
{
    const int steps = 100000;
    double sum = 0;
    for (int i = 0; i < steps; i++)
        sum += bandGain(kRate / 2 * (i + 0.5) / steps);
    return 10 * std::log10(sum / steps);
}

// The floor of known signals: a steady tone in the band is its own
// floor; steady white noise lies a little above the level its quietest
// tenth of stretches give; hum below the band hardly counts; digital
// silence is the bottom. The active level less the floor is snrDb.
TEST(NoiseFloor, OfKnownSignals)
{
    const size_t n = 3 * (size_t)kRate;
    struct {
        const char *what;
        std::vector<float> v;
        double want, below, above;
    } cases[] = {
        {"1 kHz tone at -30", tone(n, 1000, -30), -30 + 10 * std::log10(bandGain(1000)), 0.1, 0.1},
        {"300 Hz tone at -12", tone(n, 300, -12), -12 + 10 * std::log10(bandGain(300)), 0.1, 0.1},
        // 20 ms of noise in the band: some 130 degrees of freedom, so a
        // tenth of the stretches lie 0.7 dB or more below its level.
        {"white noise at -50", speechlike::white(n, 9), -50 + whiteInBandDb() - 0.7, 0.5, 0.5},
        {"50 Hz hum at -20", tone(n, 50, -20), -20 - 45, 100, 0},
    };
    setLevel(cases[2].v, rmsDb(cases[2].v), -50);
    for (auto &c : cases) {
        const Levels l = measure(c.v);
        ASSERT_TRUE(l.active) << c.what;
        EXPECT_GE(l.noiseDb, c.want - c.below) << c.what;
        EXPECT_LE(l.noiseDb, c.want + c.above) << c.what;
        EXPECT_DOUBLE_EQ(l.snrDb, l.activeDb - l.noiseDb) << c.what;
    }
    std::vector<float> gaps = speechlike::make(kRate, 3, 0.5, 5);   // its gaps are digital silence
    gaps.insert(gaps.begin(), 4000, 0.0f);
    EXPECT_EQ(measure(gaps).noiseDb, NoiseFloor::kBottomDb);

    // Fed in any pieces, the floor is the same; nothing fed is the bottom.
    std::vector<float> v = speechlike::white(n, 3);
    for (size_t piece : {1, 160, 1000}) {
        NoiseFloor f(kRate);
        for (size_t i = 0; i < v.size(); i += piece)
            f.feed(v.data() + i, std::min(piece, v.size() - i));
        NoiseFloor whole(kRate);
        whole.feed(v.data(), v.size());
        EXPECT_EQ(f.finish(), whole.finish()) << piece;
    }
    EXPECT_EQ(NoiseFloor(kRate).finish(), NoiseFloor::kBottomDb);
}

// The band: its response at a few frequencies, the model's, and a
// constant (a .WVE file's idle fill) gives nothing, even at the start.
TEST(TelephoneBand, PassesTheBandOnly)
{
    for (double hz : {50.0, 100.0, 200.0, 400.0, 1000.0, 3000.0, 3400.0, 3800.0}) {
        const double want = 10 * std::log10(bandGain(hz));
        std::vector<float> v = tone(4 * (size_t)kRate, hz, -10);
        TelephoneBand b(kRate);
        b.run(v.data(), v.size(), v.data());
        const std::vector<float> settled(v.begin() + (long)kRate, v.end());
        EXPECT_NEAR(rmsDb(settled) + 10, want, 0.05) << hz;
    }
    std::vector<float> idle(8000, 16.0f / 32768);
    TelephoneBand b(kRate);
    b.run(idle.data(), idle.size(), idle.data());
    for (float x : idle)
        ASSERT_LT(std::fabs(x), 1e-9);
}

}  // namespace
