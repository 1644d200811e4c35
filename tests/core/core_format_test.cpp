// The .WVE format as the core holds it: the A-law byte and its table, the
// decoder, the header's bytes and checks, and the count rule.
#include <gtest/gtest.h>

#include <cmath>

#include "core/alaw.h"
#include "core/count.h"
#include "core/header.h"
#include "core/step.h"

using namespace wvecore;

namespace {

// Worked values of the A-law byte: every segment, both signs, the edges.
TEST(Alaw, WorkedValues)
{
    const struct {
        int x;
        uint8_t b;
    } cases[] = {{0, 0x55},     {1, 0x55},     {2, 0x54},     {31, 0x5A},   {32, 0x45},
                 {64, 0x75},    {100, 0x7C},   {1000, 0x0A},  {2047, 0x3A}, {-1, 0xD5},
                 {-2, 0xD4},    {-32, 0xC5},   {-100, 0xFC},  {-1000, 0x8A}, {-2048, 0xA5}};
    for (auto &c : cases)
        EXPECT_EQ(acompand(c.x), c.b) << c.x;
    EXPECT_EQ(acompand(0), kSilenceByte);
}

TEST(Alaw, TableIsTheByteOfEveryScaledValue)
{
    for (int x = -2048; x <= 2048; x++)
        ASSERT_EQ(alawTable[(uint32_t)(x + 2048)], acompand(x)) << x;
}

// The decoder undoes the byte: every 12-bit value comes back, times 16,
// within its code's interval, with its sign (non-negative values have bit
// 7 clear, the reverse of the usual A-law), and full scale is 16-bit full
// scale.
TEST(Alaw, DecodeGivesSignAndLevel)
{
    for (int x = -2048; x <= 2047; x++) {
        const int v = alawDecode(acompand(x));
        const int m = x < 0 ? -x : x, e = m < 32 ? 1 : (int)std::floor(std::log2(m)) - 4;
        const int step = 16 << e;   // the code's interval, times 16
        ASSERT_TRUE(x >= 0 ? v > 0 : v < 0) << x << " -> " << v;
        ASSERT_LE(std::abs(v - 16 * x), step) << x << " -> " << v;
    }
    EXPECT_EQ(alawDecode(acompand(-2048)), -32768);
    EXPECT_GT(alawDecode(acompand(2047)), 32000);
    // Every byte decodes to a value that encodes back to it, once scaled.
    for (int b = 0; b < 256; b++) {
        int v = alawDecode((uint8_t)b);
        int x = v / 16;
        if (((b ^ 0xD5) >> 4 & 7) != 7) {
            EXPECT_EQ(acompand(x), b) << b << " -> " << v;
        }
    }
}

TEST(Header, BytesAndFields)
{
    SndFile h = makeHeader(0x01020304, 263, 65535);
    uint8_t b[kHeaderSize];
    putHeader(h, b);
    const uint8_t want[kHeaderSize] = {'A', 'L', 'a', 'w', 'S', 'o', 'u', 'n', 'd', 'F', 'i',
                                       'l', 'e', '*', '*', 0, 0x0F, 0x10, 4, 3, 2, 1,
                                       0x07, 0x01, 0xFF, 0xFF, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(0, memcmp(b, want, sizeof b));
    SndFile g = getHeader(b);
    EXPECT_EQ(g.Version, 4111);
    EXPECT_EQ(g.Samples, 0x01020304u);
    EXPECT_EQ(g.SilenceInTicks, 263);
    EXPECT_EQ(g.Repeats, 65535);
    EXPECT_EQ(checkHeader(g, kHeaderSize + 0x01020304ull), 0u);
    // 65535 playings of 263 ticks and 8192 samples: beyond 32 bits.
    g.Samples = 8192;
    EXPECT_EQ(singleSamples(g), 8192u + 65750u);
    EXPECT_EQ(totalSamples(g), (8192ull + 65750u) * 65535u);
}

TEST(Header, Checks)
{
    const SndFile good = makeHeader(1024, 0, 1);
    SndFile sig = good, ver = good;
    sig.Signature[3] = 'x';
    ver.Version = 4110;
    const struct {
        SndFile h;
        uint64_t size;
        unsigned want;
    } cases[] = {
        {good, 32 + 1024, 0},
        {good, 32 + 1023, kTruncated},
        {good, 32, kTruncated},
        {good, 32 + 1025, kTrailing},
        {good, 31, kNoHeader},
        {good, 0, kNoHeader},
        {sig, 32 + 1024, kBadSignature},
        {ver, 32 + 2048, kBadVersion | kTrailing},
    };
    for (auto &c : cases)
        EXPECT_EQ(checkHeader(c.h, c.size), c.want) << c.size;
}

// The count rule against the conversion's own walk: output k starts at
// input sample k z + floor(k r / 1000) and needs z + 1 more behind it.
TEST(Count, OutputCountFollowsTheStep)
{
    for (uint32_t con : {5512u, 2756u, 1378u, 2750u, 1375u, 1000u, 8999u}) {
        const uint64_t z = con / 1000, r = con % 1000;
        uint64_t k = 0;
        for (uint64_t n = 0; n < 5000; n++) {
            while (k * z + k * r / 1000 + z + 1 < n)
                k++;
            ASSERT_EQ(outputCount(n, con), k) << con << " " << n;
        }
    }
}

TEST(Count, Declared)
{
    const struct {
        uint32_t len, rate;
        unsigned bytes;
        uint64_t want;
    } cases[] = {
        {11025, 11025, 1, 8192},              // 8000 samples, 192 filled
        {22050, 11025, 2, 8192},              // 16-bit: halved
        {0, 11025, 1, 1024},                  // nothing: one block of silence
        {29634, 11025, 1, 21504},             // makes 21,503 of the 21,504 declared
        {29635, 11025, 1, 22528},             // makes 21,505: one past them
        {19845000, 11025, 1, 14401536},       // 30 minutes make 14,401,305 samples
        {44100u * 120 * 60, 44100, 2, 28803072},  // two hours: 28,801,024 from the 8000/rate share, 28,802,612 made
    };
    for (auto &c : cases)
        EXPECT_EQ(declaredCount(c.len, c.rate, c.bytes), c.want) << c.len << " " << c.rate;
    EXPECT_EQ(outputCount(19845000, 1378), 14401305u);
    EXPECT_EQ(roundedCount(2048), 3072u);
    EXPECT_EQ(roundedCount(0), 1024u);
}

TEST(Step, RatesAndSizes)
{
    Step st;
    EXPECT_TRUE(makeStep(st, 44100, 2));
    EXPECT_EQ(st.con, 5512);
    EXPECT_EQ(st.z, 5);
    EXPECT_EQ(st.r, 512);
    EXPECT_TRUE(makeStep(st, 11000, 1));
    EXPECT_EQ(st.z, 1);
    EXPECT_EQ(st.r, 375);
    EXPECT_FALSE(makeStep(st, 7999, 1));     // no whole sample
    EXPECT_FALSE(makeStep(st, 72000, 2));    // z 9
    EXPECT_FALSE(makeStep(st, 22050, 3));
}

}  // namespace
