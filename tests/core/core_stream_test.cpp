// The conversion step: the block kernel against the step written out
// sample by sample, the worked cases, and the streaming converter, whose
// output must not depend on how the data is cut into pieces.
#include <gtest/gtest.h>

#include <random>

#include "core/count.h"
#include "core/kernel.h"
#include "core/converter.h"
#include "sndpack_run.h"

using namespace wvecore;
using sndpack::Bytes;

namespace {

Bytes convertWhole(const Bytes &data, uint32_t rate, unsigned bytes)
{
    Converter c;
    EXPECT_TRUE(c.start(rate, bytes));
    Bytes out(c.bound(data.size()) + 1);
    out.resize(c.feed(data.data(), data.size(), out.data()));
    return out;
}

// Pieces of the sizes that sizes gives in turn.
Bytes convertPieces(const Bytes &data, uint32_t rate, unsigned bytes, const std::vector<size_t> &sizes)
{
    Converter c;
    EXPECT_TRUE(c.start(rate, bytes));
    Bytes out;
    size_t at = 0, i = 0;
    while (at < data.size()) {
        size_t n = std::min(sizes[i++ % sizes.size()], data.size() - at);
        size_t before = out.size();
        out.resize(before + c.bound(n));
        out.resize(before + c.feed(data.data() + at, n, out.data() + before));
        at += n;
    }
    return out;
}

TEST(Kernel, WorkedCases)
{
    // 8-bit at 11025 Hz, signed 10 .. 80: five samples, two left over.
    EXPECT_EQ(convertWhole({138, 148, 158, 168, 178, 188, 198, 208}, 11025, 1),
              (Bytes{0x6C, 0x1C, 0x06, 0x0F, 0x35}));
    // 16-bit at 44100 Hz, 1000, -1000, ... 6000, -6000.
    std::vector<int> v;
    for (int i = 1; i <= 6; i++)
        v.push_back(1000 * i), v.push_back(-1000 * i);
    EXPECT_EQ(convertWhole(sndpack::samples16(v), 44100, 2), (Bytes{0x5D, 0x4D}));
    // Constants at the extremes; the 16-bit divisions truncate toward 0.
    const struct {
        std::vector<int> s;
        unsigned bytes;
        uint8_t b;
    } consts[] = {{{0x00}, 1, 0xA5},  {{0xFF}, 1, 0x3A}, {{0x80}, 1, 0x55},  {{-32768}, 2, 0xA5},
                  {{32767}, 2, 0x3A}, {{-1}, 2, 0x55},   {{-15}, 2, 0x55},   {{-17}, 2, 0xD5}};
    for (auto &c : consts) {
        Bytes data = c.bytes == 1 ? Bytes(100, (uint8_t)c.s[0]) : sndpack::samples16(std::vector<int>(100, c.s[0]));
        for (uint32_t rate : {44100u, 22050u, 11025u, 22000u, 11000u}) {
            Bytes out = convertWhole(data, rate, c.bytes);
            ASSERT_FALSE(out.empty());
            for (uint8_t b : out)
                ASSERT_EQ(b, c.b) << c.s[0] << " at " << rate;
        }
    }
    // Below z + 2 samples nothing is made.
    EXPECT_TRUE(convertWhole(Bytes(6, 0x80), 44100, 1).empty());
    EXPECT_EQ(convertWhole(Bytes(7, 0x80), 44100, 1).size(), 1u);
}

struct Rate {
    uint32_t rate;
    unsigned bytes;
};

class KernelRates : public ::testing::TestWithParam<Rate> {};

// Noise over the whole range, the extremes included, against the step
// written out; the count is the count rule's; the carried-over samples and
// weight continue the sequence across pieces of every size, with 16-bit
// samples split between pieces.
TEST_P(KernelRates, MatchesTheStepInPiecesOfAnySize)
{
    const Rate r = GetParam();
    std::mt19937 gen(r.rate + r.bytes);
    Bytes data(40000 + r.bytes - 1);
    for (auto &b : data)
        b = (uint8_t)gen();
    for (size_t i = 0; i < 64; i++)
        data[i] = (i / 8) % 2 ? 0xFF : 0x00;
    const Bytes want = sndpack::reference(data, r.rate, 8 * r.bytes);
    EXPECT_EQ(want.size(), outputCount(data.size() / r.bytes, r.rate >> 3));
    EXPECT_EQ(convertWhole(data, r.rate, r.bytes), want);
    for (std::vector<size_t> sizes : {std::vector<size_t>{1}, {3}, {7, 1, 2}, {8192}, {31, 33, 64, 5}})
        ASSERT_EQ(convertPieces(data, r.rate, r.bytes, sizes), want) << sizes[0];
    std::vector<size_t> random;
    for (int i = 0; i < 200; i++)
        random.push_back(gen() % 700 + 1);
    EXPECT_EQ(convertPieces(data, r.rate, r.bytes, random), want);
}

INSTANTIATE_TEST_SUITE_P(Rates, KernelRates,
                         ::testing::Values(Rate{44100, 1}, Rate{44100, 2}, Rate{22050, 1}, Rate{22050, 2},
                                           Rate{11025, 1}, Rate{11025, 2}, Rate{22000, 2}, Rate{11000, 1},
                                           Rate{32000, 2}, Rate{64000, 1}));

// The dispatcher's kernel gives the scalar kernel's bytes, and both stop
// where they must: p at most z + 1 samples before the end.
TEST(Kernel, DispatchedKernelIsTheReference)
{
    std::mt19937 gen(7);
    Bytes data(9000);
    for (auto &b : data)
        b = (uint8_t)gen();
    for (unsigned bytes : {1u, 2u})
        for (uint32_t rate : {44100u, 22050u, 11025u, 22000u, 11000u}) {
            Step st;
            ASSERT_TRUE(makeStep(st, rate, bytes));
            Bytes a(data.size()), b(data.size());
            const uint8_t *pa = data.data(), *pb = data.data();
            int32_t da = 0, db = 0;
            size_t na = (size_t)(scalarKernel(st)(pa, data.data() + data.size(), a.data(), da, st) - a.data());
            size_t nb = (size_t)(blockKernel(st)(pb, data.data() + data.size(), b.data(), db, st) - b.data());
            a.resize(na);
            b.resize(nb);
            EXPECT_EQ(a, b);
            EXPECT_EQ(pa, pb);
            EXPECT_EQ(da, db);
            EXPECT_LE(data.data() + data.size() - pa, (st.z + 1) * (int32_t)bytes);
        }
}

}  // namespace
