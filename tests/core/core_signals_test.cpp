// Dropouts and loop seams against known answers: a gap cut into the
// loudest part of speech-like sound is found where it was cut, the
// syllables' own pauses of exact zeros (entered and left by decaying) are
// not; a tone of whole cycles meets itself at the seam, one cut mid-cycle
// jumps, and a fade out and in does not.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "core/dropout.h"
#include "core/meter.h"
#include "core/seam.h"
#include "speechlike.h"

using namespace wvecore;

namespace {

constexpr double kRate = 8000;

std::vector<Dropout> dropouts(const std::vector<float> &v, size_t piece = 777)
{
    Meter m(kRate);
    DropoutDetector d(kRate);
    for (size_t i = 0; i < v.size(); i += piece) {
        m.feed(v.data() + i, std::min(piece, v.size() - i));
        d.feed(v.data() + i, std::min(piece, v.size() - i));
    }
    const Levels l = m.finish();
    return d.finish(l.activeDb, l.first, l.last);
}

// Where the 250 ms of highest energy begin.
size_t loudest(const std::vector<float> &v, size_t len)
{
    double e = 0, best = -1;
    size_t at = 0;
    for (size_t i = 0; i < v.size(); i++) {
        e += (double)v[i] * v[i];
        if (i >= len)
            e -= (double)v[i - len] * v[i - len];
        if (i + 1 >= len && e > best)
            best = e, at = i + 1 - len;
    }
    return at;
}

double seam(const std::vector<float> &v, uint64_t silence = 0, float idle = 0, size_t piece = 500)
{
    LoopSeam s(kRate);
    for (size_t i = 0; i < v.size(); i += piece)
        s.feed(v.data() + i, std::min(piece, v.size() - i));
    return s.finish(silence, idle);
}

std::vector<float> sine(double hz, size_t n, double amp = 0.5, double phase = 0)
{
    std::vector<float> v(n);
    for (size_t i = 0; i < n; i++)
        v[i] = (float)(amp * std::sin(2 * M_PI * hz * (double)i / kRate + phase));
    return v;
}

}  // namespace

// Two seconds of a sustained voiced sound (a 120 Hz pitch and its
// harmonics under a formant, its level swaying at 3 Hz), faded in and out.
std::vector<float> vowel(double seconds)
{
    const size_t n = (size_t)(seconds * kRate);
    std::vector<float> v(n);
    for (size_t i = 0; i < n; i++) {
        const double t = (double)i / kRate;
        double x = 0;
        for (int h = 1; h * 120 < 3400; h++)
            x += std::sin(2 * M_PI * 120 * h * t) / (1 + std::pow((120.0 * h - 700) / 300, 2));
        const double env = std::min({1.0, t / 0.05, (seconds - t) / 0.05}) * (0.75 + 0.25 * std::sin(2 * M_PI * 3 * t));
        v[i] = (float)(0.15 * x * env);
    }
    return v;
}

TEST(Dropouts, GapInTheLoudestPartFoundWhereItIs)
{
    const size_t gap = 2000;   // 250 ms
    // Exact zeros, a .WVE file's idle value, and a fall of 40 dB.
    for (float fill : {0.0f, 16.0f / 32768, -1.0f}) {
        for (double seconds : {2.0, 3.3}) {
            SCOPED_TRACE(testing::Message() << "fill " << fill << " seconds " << seconds);
            std::vector<float> v = vowel(seconds);
            const size_t at = loudest(v, gap);
            for (size_t i = at; i < at + gap; i++)
                v[i] = fill < 0 ? v[i] * 0.01f : fill;
            const std::vector<Dropout> d = dropouts(v);
            ASSERT_EQ(d.size(), 1u);
            EXPECT_NEAR((double)d[0].first, (double)at, 8);
            EXPECT_NEAR((double)(d[0].end - d[0].first), (double)gap, 16);
        }
    }
}

TEST(Dropouts, NaturalPausesAndShallowFallsAreNot)
{
    for (uint32_t seed = 1; seed <= 8; seed++) {
        SCOPED_TRACE(seed);
        std::vector<float> v = speechlike::make(kRate, 8, 0.5, seed);
        EXPECT_TRUE(dropouts(v).empty());
        EXPECT_TRUE(dropouts(v, 1).empty());
        // A fall of 20 dB is the speech getting quieter, not a dropout.
        const size_t at = loudest(v, 2000);
        for (size_t i = at; i < at + 2000; i++)
            v[i] *= 0.1f;
        EXPECT_TRUE(dropouts(v).empty());
    }
}

TEST(Dropouts, SilenceBeforeAndAfterTheSpeechIsNot)
{
    // A sound that starts and stops abruptly, with silence around it.
    std::vector<float> v(8000, 0.0f);
    const std::vector<float> tone = sine(300, 8000);
    v.insert(v.end(), tone.begin(), tone.end());
    v.insert(v.end(), 8000, 0.0f);
    EXPECT_TRUE(dropouts(v).empty());
}

TEST(LoopSeam, WholeCyclesAndFadesMeetThemselvesCutsJump)
{
    struct Case {
        double hz;
        size_t n;
        double phase;
        bool jumps;
    } cases[] = {
        {400, 8000, 0, false},      // 400 whole cycles
        {1000, 4000, 1.0, false},   // whole cycles from any phase
        {250, 8000 + 8, 0, true},   // a quarter cycle more: from the top back to zero
        {440, 8000 + 7, 0, true},
        {3000, 8000, 0.3, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.hz);
        const double db = seam(sine(c.hz, c.n, 0.5, c.phase));
        if (c.jumps)
            EXPECT_GT(db, -6) << db;
        else
            EXPECT_LT(db, -40) << db;
    }
    // A fade out and in: a tone cut mid-cycle, faded over 50 ms at each end.
    std::vector<float> f = sine(440, 8000);
    for (size_t i = 0; i < 400; i++) {
        const float g = (float)i / 400;
        f[i] *= g;
        f[f.size() - 1 - i] *= g;
    }
    EXPECT_LT(seam(f), -30);
    EXPECT_LT(seam(f, 800, 16.0f / 32768), -30);
    // The same tone of whole cycles played with silence between: it stops
    // and starts where it crosses zero, with no step.
    EXPECT_LT(seam(sine(400, 8000), 800, 0), -40);
    // A tone that stops at its top and then the silence jumps.
    EXPECT_GT(seam(sine(250, 8000 + 8), 800, 0), -6);
    // Digital silence throughout, and nothing at all.
    EXPECT_EQ(seam(std::vector<float>(800, 0.0f)), LoopSeam::kQuietDb);
    EXPECT_EQ(seam({}), LoopSeam::kQuietDb);
}

// A .WVE file's fill (the idle value after the sound) and a WAV file's
// trailing digital silence play as silence: the seam is that of the sound
// before them with the run counted into the silence, whatever the pieces.
TEST(LoopSeam, TrailingIdleRunJoinsTheSilence)
{
    const float idle = 16.0f / 32768;
    std::vector<float> fade = sine(440, 8000);
    for (size_t i = 0; i < 400; i++) {
        fade[i] *= (float)i / 400;
        fade[fade.size() - 1 - i] *= (float)i / 400;
    }
    struct Case {
        std::vector<float> sound;
        float fill;
        bool jumps;
    } cases[] = {
        {sine(250, 8000 + 8), idle, true},   // stops at its top, then the fill
        {sine(250, 8000 + 8), 0.0f, true},
        {sine(440, 8000 + 7), idle, true},
        {sine(400, 8000), idle, false},   // whole cycles, then the fill
        {fade, idle, false},
        {fade, 0.0f, false},
    };
    for (const Case &c : cases) {
        for (size_t fill : {2, 700, 5000}) {
            for (uint64_t silence : {0, 800}) {
                SCOPED_TRACE(testing::Message() << "fill " << fill << " silence " << silence << " value " << c.fill);
                std::vector<float> v = c.sound;
                v.insert(v.end(), fill, c.fill);
                const double db = seam(v, silence, idle, 333);
                if (c.jumps) {
                    EXPECT_GT(db, -6) << db;
                } else {
                    EXPECT_LT(db, -30) << db;
                }
                if (c.fill == idle) {   // the same as the sound with that much more silence
                    EXPECT_NEAR(db, seam(c.sound, silence + fill, idle), 0.01);
                }
            }
        }
    }
    // Values in the sound equal to the idle value are sound: a tone of
    // whole cycles whose samples pass through zero still meets itself.
    EXPECT_LT(seam(sine(1000, 8000), 0, 0, 1), -40);
    // The sound before a long run is kept, however short it is.
    std::vector<float> blip = {0.5f, -0.5f, 0.5f};
    blip.insert(blip.end(), 20000, 0.0f);
    EXPECT_GT(seam(blip), -6);
    // The fill alone is silence.
    EXPECT_EQ(seam(std::vector<float>(900, idle), 800, idle), LoopSeam::kQuietDb);
}
