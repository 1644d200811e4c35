// The clip rule: worked values at its edges and the bytes held there, the
// bytes at full scale, and the meter counting by the rule. (The step's
// choice of byte is held to a model in core_alaw_step_test.cpp.)
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "core/alaw.h"
#include "core/clip.h"
#include "core/meter.h"

using namespace wvecore;

namespace {

// The edges: what lies within -2048 .. 2048 is not clipped and goes to its
// nearest level (halfway goes away from zero, 0 to +1); whatever lies
// beyond is clipped and held at the top level (+2016) or the bottom one
// (-2048); not a number goes low. The decoded values are 16-bit, 16 times
// the step's scale.
TEST(Clip, WorkedValues)
{
    const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
    const float above = std::nextafter(2048.0f, inf), below = std::nextafter(-2048.0f, -inf);
    const struct {
        float s;
        int decoded;   // what the byte that comes out decodes to
        bool clipped;
    } cases[] = {{0, 16, false},          {-0.0f, 16, false},        {-0.3f, -16, false},      {1, 16, false},
                 {2, 48, false},          {-2, -48, false},          {64.49f, 1008, false},    {64.5f, 1056, false},
                 {-64.5f, -1056, false},  {2016, 32256, false},      {2048, 32256, false},     {above, 32256, true},
                 {2048.5f, 32256, true},  {1e30f, 32256, true},      {inf, 32256, true},       {-2031.9f, -32256, false},
                 {-2032, -32768, false},  {-2048, -32768, false},    {below, -32768, true},    {-2048.5f, -32768, true},
                 {-1e30f, -32768, true},  {-inf, -32768, true},      {nan, -32768, true}};
    for (auto &c : cases) {
        const AlawSample a = alawStep(c.s);
        EXPECT_EQ(alawDecode(a.byte), c.decoded) << c.s;
        EXPECT_EQ(a.clipped, c.clipped) << c.s;
        EXPECT_EQ(alawClips(c.s), c.clipped) << c.s;
    }
    EXPECT_EQ(alawStep(0).byte, kSilenceByte);
    EXPECT_EQ(alawStep(-0.0f).byte, kSilenceByte);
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
    const float v[] = {2047.7f / 2048, 1.0f, -1.0f, std::nextafter(1.0f, 2.0f), -2048.5f / 2048, 1.5f, 0.001f};
    Meter m;
    m.feed(v, sizeof v / sizeof v[0]);
    EXPECT_EQ(m.finish().clipped, 3u);   // the float after 1, -2048.5 and 1.5
}

}  // namespace
