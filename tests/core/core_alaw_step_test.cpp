// The A-law step against a nearest-level model written here from G.711's
// layout of the codes: the decoder's values are the model's levels, every
// value within range (densely, and on every threshold and either side of
// it) gets the nearest level's byte, and the quantisation noise of every
// segment is G.711's.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <vector>

#include "core/alaw.h"
#include "core/clip.h"

using namespace wvecore;

namespace {

// The step's scale is the format's: full scale is +-2048.
constexpr double kFull = 2048;

// The codes' intervals of magnitude, from G.711's layout: segment 0 spans
// 0 .. 32 in intervals of 2, segment e (1 .. 6) spans 16 << e .. 32 << e
// in intervals of 1 << e; the format's full scale ends the seventh.
struct Interval {
    double lo, hi;
};

std::vector<Interval> segment(int e)
{
    const double lo = e == 0 ? 0 : 16 << e, w = e == 0 ? 2 : 1 << e;
    std::vector<Interval> v;
    for (int c = 0; c < 16; c++)
        v.push_back({lo + c * w, lo + (c + 1) * w});
    return v;
}

// The levels, ascending: each interval's middle of either sign, and the
// bottom of the scale, -2048, where the decoder holds the interval beyond.
std::vector<double> levels()
{
    std::vector<double> v = {-kFull};
    for (int e = 0; e < 7; e++)
        for (const Interval &i : segment(e)) {
            v.push_back((i.lo + i.hi) / 2);
            v.push_back(-(i.lo + i.hi) / 2);
        }
    std::sort(v.begin(), v.end());
    return v;
}

// The nearest level to x, by the decision thresholds halfway between
// neighbouring levels; on a threshold, the level farther from zero, and +1
// for 0.
double nearest(const std::vector<double> &lv, double x)
{
    size_t i = 0;
    while (i + 1 < lv.size()) {
        const double t = (lv[i] + lv[i + 1]) / 2;
        if (x < t || (x == t && t < 0))
            break;
        i++;
    }
    return lv[i];
}

// G.711's quantiser of the same layout: the interval that holds the
// magnitude, decoded as its middle; its decision thresholds are the
// intervals' edges.
double g711(double x)
{
    const double m = std::fabs(x);
    for (int e = 0; e < 7; e++)
        for (const Interval &i : segment(e))
            if (m >= i.lo && m < i.hi)
                return std::copysign((i.lo + i.hi) / 2, x);
    return std::copysign(kFull, x);
}

// The step's value for x on its scale, as the decoder gives it.
double stepped(double x)
{
    const AlawSample a = alawStep((float)x);
    EXPECT_FALSE(a.clipped) << x;
    return alawDecode(a.byte) / 16.0;
}

// What the decoder gives for any byte is a level of the model (or the
// positive value it holds beyond full scale, which the step never
// writes), and every level is given by some byte. A byte the encoder
// writes (that of -2048 .. 2047), decoded and stepped again, comes back.
TEST(AlawStep, DecodedValuesAreTheLevels)
{
    const std::vector<double> lv = levels();
    std::set<double> decoded;
    for (int b = 0; b < 256; b++)
        if (alawDecode((uint8_t)b) != 32767)
            decoded.insert(alawDecode((uint8_t)b) / 16.0);
    EXPECT_EQ(std::vector<double>(decoded.begin(), decoded.end()), lv);
    EXPECT_EQ(lv.size(), 2u * 7 * 16 + 1);
    for (int x = -2048; x <= 2047; x++) {
        const uint8_t b = acompand(x);
        ASSERT_EQ(alawStep((float)alawDecode(b) / 16).byte, b) << x;
    }
}

// Every 1/64 of a unit from -2048 to 2048, every threshold halfway between
// two levels and the floats on either side of it: the step's byte decodes
// to the model's nearest level.
TEST(AlawStep, NearestLevelEverywhereInRange)
{
    const std::vector<double> lv = levels();
    std::vector<double> xs;
    for (int q = -64 * 2048; q <= 64 * 2048; q++)
        xs.push_back(q / 64.0);
    for (size_t i = 0; i + 1 < lv.size(); i++) {
        const float t = (float)((lv[i] + lv[i + 1]) / 2);
        xs.insert(xs.end(), {t, std::nextafter(t, -3000.0f), std::nextafter(t, 3000.0f)});
    }
    int wrong = 0;
    for (double x : xs) {
        const double got = stepped(x), want = nearest(lv, x);
        if (got != want && ++wrong <= 10)
            ADD_FAILURE() << x << " gives " << got << ", nearest " << want;
    }
    EXPECT_EQ(wrong, 0);
}

// The quantisation noise of each segment (both signs, inputs spread evenly
// over its span), in 16-bit units: within 3% of G.711's quantiser, and of
// the reference figures of segments 0 to 2 (9.2, 9.3, 18.3).
TEST(AlawStep, NoiseOfEverySegmentIsG711s)
{
    const double reference[] = {9.2, 9.3, 18.3};
    for (int e = 0; e < 7; e++) {
        const std::vector<Interval> seg = segment(e);
        const double lo = seg.front().lo, hi = seg.back().hi, d = (hi - lo) / 8192;
        double step = 0, ref = 0;
        int n = 0;
        for (int k = 0; k < 8192; k++)
            for (double x : {lo + (k + 0.5) * d, -(lo + (k + 0.5) * d)}) {
                step += std::pow(16 * (stepped(x) - x), 2);
                ref += std::pow(16 * (g711(x) - x), 2);
                n++;
            }
        step = std::sqrt(step / n);
        ref = std::sqrt(ref / n);
        SCOPED_TRACE("segment " + std::to_string(e) + ": " + std::to_string(step) + " against " + std::to_string(ref));
        EXPECT_NEAR(step, ref, 0.03 * ref);
        if (e < 3) {
            EXPECT_NEAR(step, reference[e], 0.03 * reference[e]);
        }
    }
}

}  // namespace
