// The flattened-peak detector: a clipped signal is found at any level it
// is played at afterwards and through the A-law step; clean speech and
// tones are not.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "core/alaw.h"
#include "core/clip.h"
#include "core/flatpeaks.h"
#include "speechlike.h"

using namespace wvecore;

namespace {

FlatPeaks::Result detect(const std::vector<float> &v, size_t block = 1000,
                         FlatPeaks::Clipped rule = FlatPeaks::Clipped::kByStep)
{
    FlatPeaks f(rule);
    for (size_t i = 0; i < v.size(); i += block)
        f.feed(v.data() + i, std::min(block, v.size() - i));
    return f.finish();
}

std::vector<float> clipAt(std::vector<float> v, double drive, double ceiling)
{
    for (float &x : v)
        x = (float)std::max(-ceiling, std::min(ceiling, x * drive));
    return v;
}

std::vector<float> scaled(std::vector<float> v, double gain)
{
    for (float &x : v)
        x = (float)(x * gain);
    return v;
}

// Through the A-law step and back, as a .WVE file is measured.
std::vector<float> throughAlaw(std::vector<float> v)
{
    for (float &x : v)
        x = (float)alawDecode(alawStep(x * kAlawScale).byte) / 32768;
    return v;
}

std::vector<float> sine(double freq, double amp, double seconds = 2, double phase = 0.3)
{
    std::vector<float> v((size_t)(8000 * seconds));
    for (size_t i = 0; i < v.size(); i++)
        v[i] = (float)(amp * std::sin(2 * M_PI * freq * (double)i / 8000 + phase));
    return v;
}

}  // namespace

// A sine driven to twice a ceiling below full scale: every half cycle is a
// flat hump at the ceiling, and the samples counted are those of each
// hump within 2.5 dB (0.75) of it, none clipped by the A-law step.
TEST(FlatPeaks, ClampedSineKnownCount)
{
    const std::vector<float> v = clipAt(sine(200, 1, 1, 0), 2, 0.5);
    uint64_t top = 0;
    for (float x : v)
        top += std::fabs(x) >= 0.375f;
    const uint64_t humps = 400;
    for (size_t block : {(size_t)1, (size_t)7, v.size()}) {
        const FlatPeaks::Result r = detect(v, block);
        EXPECT_EQ(r.peaks, humps) << block;
        EXPECT_EQ(r.samples, top) << block;
    }
}

// Clipped at full scale: the samples the A-law step clips (or, in a .WVE
// file, its bytes at full scale) are counted there, not again here.
TEST(FlatPeaks, SamplesClippedAlreadyNotCountedTwice)
{
    const std::vector<float> v = clipAt(sine(200, 1, 1), 4, 1.5);
    const FlatPeaks::Result r = detect(v);
    EXPECT_GT(r.peaks, 300u);
    uint64_t above = 0, beyond = 0;
    for (float x : v) {
        above += std::fabs(x) >= 0.75f * 1.5f;
        beyond += alawClips(x * kAlawScale);
    }
    EXPECT_EQ(r.samples, above - beyond);
    const std::vector<float> w = throughAlaw(clipAt(sine(200, 1, 1), 4, 1));
    const FlatPeaks::Result d = detect(w, 1000, FlatPeaks::Clipped::kAtFullScale);
    EXPECT_GT(d.peaks, 300u);
    EXPECT_EQ(d.samples, 0u);
}

// Speech-like sound clipped by 12 to 26 dB, then played 0 to 30 dB down,
// with and without the A-law step, is found; the same sound unclipped at
// every level is not.
TEST(FlatPeaks, ClippedSpeechFoundAfterAnyGain)
{
    const std::vector<float> speech = speechlike::make(8000, 4, 0.5, 3);
    for (double driveDb : {0.0, 12.0, 20.0, 26.0})
        for (double gainDb : {0.0, -10.0, -30.0})
            for (bool alaw : {false, true}) {
                std::vector<float> v = clipAt(speech, 2 * std::pow(10.0, driveDb / 20), 1.0);
                v = scaled(v, std::pow(10.0, gainDb / 20) * 0.99);
                if (alaw)
                    v = throughAlaw(v);
                const FlatPeaks::Result r = detect(v);
                if (driveDb > 0)
                    EXPECT_GE(r.peaks, FlatPeaks::kMinPeaks) << driveDb << " dB over, " << gainDb << " dB after, " << alaw;
                else
                    EXPECT_EQ(r.peaks, 0u) << gainDb << " dB, " << alaw;
            }
}

// Steady tones over the band and their levels, as floats and through the
// A-law step (whose levels near the peak make runs of equal samples).
TEST(FlatPeaks, TonesAreNotFlat)
{
    for (double freq : {50.0, 100.0, 300.0, 1000.0, 1004.0, 2000.0, 3400.0})
        for (double amp : {0.999, 0.5, 0.1, 0.02})
            for (bool alaw : {false, true}) {
                std::vector<float> v = sine(freq, amp);
                if (alaw)
                    v = throughAlaw(v);
                EXPECT_EQ(detect(v).peaks, 0u) << freq << " Hz at " << amp << ", " << alaw;
            }
}

// A hump's bin is the formula's, floor((20 - 20 log10 v) / 0.1) within
// the bins, for values on either side of every bin's edge, a few floats
// apart, and across the whole range and beyond it.
TEST(FlatPeaks, BinIsTheFormulas)
{
    auto formula = [](float v) {
        const int b = (int)std::floor((20 - 20 * std::log10((double)v)) / FlatPeaks::kBinDb);
        return std::min(std::max(b, 0), FlatPeaks::kBins - 1);
    };
    int checked = 0;
    for (int b = -5; b <= FlatPeaks::kBins + 30; b++) {
        float v = (float)std::pow(10.0, (20 - FlatPeaks::kBinDb * b) / 20);
        for (int k = 0; k < 4; k++)
            v = std::nextafter(v, 0.0f);
        for (int k = 0; k < 9; k++, v = std::nextafter(v, 100.0f), checked++)
            ASSERT_EQ(FlatPeaks::bin(v), formula(v)) << v;
    }
    for (float v = 1e-3f; v < 1e3f; v *= 1.0001f, checked++)
        ASSERT_EQ(FlatPeaks::bin(v), formula(v)) << v;
    EXPECT_GT(checked, 100000);
}
