// The A-law step of a float sample and the clip rule: worked values at the
// edges, every quarter step against a model of the rounding written out
// here, the bytes at full scale, and the meter counting by the rule.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "core/alaw.h"
#include "core/clip.h"
#include "core/meter.h"

using namespace wvecore;

namespace {

// The edges: what rounds to -2048 .. 2047 is not clipped, whatever lies
// beyond is, and is held at the end of its sign; not a number goes low.
TEST(Clip, WorkedValues)
{
    const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
    const struct {
        float s;
        int held;   // the value whose byte comes out
        bool clipped;
    } cases[] = {{0, 0, false},           {0.5f, 0, false},         {1.5f, 2, false},
                 {-0.5f, 0, false},       {-2.5f, -2, false},       {2047.2f, 2047, false},
                 {2047.49f, 2047, false}, {2047.5f, 2047, true},    {2047.7f, 2047, true},
                 {2048, 2047, true},      {1e30f, 2047, true},      {inf, 2047, true},
                 {-2047.2f, -2047, false}, {-2047.7f, -2048, false}, {-2048, -2048, false},
                 {-2048.5f, -2048, false}, {-2048.7f, -2048, true},  {-1e30f, -2048, true},
                 {-inf, -2048, true},     {nan, -2048, true}};
    for (auto &c : cases) {
        const AlawSample a = alawStep(c.s);
        EXPECT_EQ(a.byte, acompand(c.held)) << c.s;
        EXPECT_EQ(a.clipped, c.clipped) << c.s;
        EXPECT_EQ(alawClips(c.s), c.clipped) << c.s;
    }
}

// Every quarter of a step from beyond one end to beyond the other, against
// the rounding to nearest with halves to even and the clamp, worked here
// without the C library.
TEST(Clip, EveryQuarterStep)
{
    for (int q = -4 * 2060; q <= 4 * 2060; q++) {
        const float s = (float)q / 4;
        long r = (long)std::floor(s + 0.5);   // halves up ...
        if (q % 4 == 2 || q % 4 == -2)
            r -= r % 2 != 0;                  // ... then to the even one
        const bool clipped = r < -2048 || r > 2047;
        const int held = r < -2048 ? -2048 : r > 2047 ? 2047 : (int)r;
        const AlawSample a = alawStep(s);
        ASSERT_EQ(a.clipped, clipped) << s;
        ASSERT_EQ(a.byte, acompand(held)) << s;
    }
}

// The bytes at full scale: the top interval of either sign, where a clipped
// sample lands, and the bytes beyond it; not the interval below.
TEST(Clip, BytesAtFullScale)
{
    int count = 0;
    for (int b = 0; b < 256; b++)
        count += alawAtFullScale((uint8_t)b);
    EXPECT_EQ(count, 2 + 2 * 16);   // 2047 and -2047, and the segment beyond of each sign
    for (float s : {2047.5f, 3000.0f, -2049.0f, -1e9f, 1984.0f, -1984.0f, -2048.0f})
        EXPECT_TRUE(alawAtFullScale(alawStep(s).byte)) << s;
    for (float s : {1983.0f, -1983.0f, 0.0f})
        EXPECT_FALSE(alawAtFullScale(alawStep(s).byte)) << s;
}

// The meter counts what the step clips, on full scale 1.
TEST(Clip, MeterCountsByTheRule)
{
    const float v[] = {2047.2f / 2048, 2047.7f / 2048, -2047.7f / 2048, -2048.5f / 2048, -2048.7f / 2048, 1.0f, -1.0f};
    Meter m;
    m.feed(v, sizeof v / sizeof v[0]);
    EXPECT_EQ(m.finish().clipped, 3u);   // +2047.7, -2048.7 and +1
}

}  // namespace
