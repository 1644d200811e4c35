// The vector block kernels against the scalar kernel, byte for byte: every
// accepted rate and sample size, blocks of every short length and around
// the ends of the phase rows, every carried weight, full-scale and random
// samples, and data fed in blocks of many sizes. Each input lies at the
// very end of its own allocation, so that a read past pE is caught by the
// sanitizer build. Then the converter's pinned outputs, made in-process
// through every kernel.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "core/alaw.h"
#include "core/count.h"
#include "core/header.h"
#include "core/kernel.h"
#include "core/phase.h"
#include "core/step.h"
#include "sndpack_checksums.h"

using namespace wvecore;

namespace {

typedef std::vector<uint8_t> Bytes;

struct Kernel {
    const char *name;
    BlockKernel (*get)(const Step &);
};

const Kernel kVector[] = {{"sse2", sse2Kernel}, {"avx2", avx2Kernel}};

struct Rate {
    uint32_t rate;
    unsigned bytes;
};

void PrintTo(const Rate &r, std::ostream *os)
{
    *os << r.rate << " Hz " << 8 * r.bytes << "-bit";
}

// What one call of a kernel gives: the bytes, where p stops, the weight d.
struct Out {
    Bytes q;
    size_t used;
    int32_t d;
};

// Converts data (a whole number of samples) with k from the weight d. The
// output buffer is exactly as large as the kernel may fill.
Out call(BlockKernel k, const Step &st, const Bytes &data, int32_t d)
{
    const std::vector<uint8_t> in(data);   // its own allocation, nothing after it
    Bytes q(in.size() / st.bytes + 1);
    const uint8_t *p = in.data();
    uint8_t *e = k(p, in.data() + in.size(), q.data(), d, st);
    q.resize((size_t)(e - q.data()));
    return Out{q, (size_t)(p - in.data()), d};
}

class KernelTest : public ::testing::TestWithParam<Rate> {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(makeStep(st, GetParam().rate, GetParam().bytes));
        for (const Kernel &k : kVector)
            if (BlockKernel f = k.get(st))
                kernels.push_back({k.name, f});
        if (kernels.empty())
            GTEST_SKIP() << "no vector kernel on this processor";
    }

    // Every vector kernel gives what the scalar kernel gives.
    void same(const Bytes &data, int32_t d, const std::string &what)
    {
        const Out want = call(scalarKernel(st), st, data, d);
        for (auto &k : kernels) {
            const Out got = call(k.second, st, data, d);
            ASSERT_EQ(got.q, want.q) << k.first << ": " << what;
            ASSERT_EQ(got.used, want.used) << k.first << ": " << what;
            ASSERT_EQ(got.d, want.d) << k.first << ": " << what;
        }
    }

    // n samples of a pseudo-random signal: every byte value occurs.
    Bytes noise(size_t n, uint32_t seed)
    {
        Bytes b(n * st.bytes);
        for (uint8_t &x : b) {
            seed = seed * 1103515245u + 12345u;
            x = (uint8_t)(seed >> 16);
        }
        return b;
    }

    // The carried weights the sequence from 0 reaches: k con mod 1000.
    std::vector<int32_t> onRows()
    {
        std::vector<int32_t> ds;
        for (int32_t k = 0, d = 0; k == 0 || d != 0; k++, d = (d + st.con) % 1000)
            ds.push_back(d);
        return ds;
    }

    Step st{};
    std::vector<std::pair<const char *, BlockKernel>> kernels;
};

// Every length from nothing up to past two groups of the widest kernel,
// then lengths across the end of a turn of the rows: 0, 1, z + 1, z + 2
// samples and odd lengths among them.
TEST_P(KernelTest, EveryShortLengthAndTheEndsOfATurn)
{
    const int32_t turn = (int32_t)((int64_t)1000 / phaseGcd(st.r, 1000) * st.con / 1000);
    const Bytes data = noise(3 * (size_t)turn + 200, 7);

    for (size_t n = 0; n <= 160; n++)
        same(Bytes(data.begin(), data.begin() + n * st.bytes), 0, "length " + std::to_string(n));
    for (int32_t t = 1; t <= 3; t++)
        for (int32_t n = std::max(0, t * turn - 20); n <= t * turn + 20; n++)
            same(Bytes(data.begin(), data.begin() + n * st.bytes), 0, "length " + std::to_string(n));
}

// Every weight the previous block can leave, with lengths that end a group
// early and late; weights off the rows (which the conversion never leaves)
// go to the scalar kernel and must still come out the same.
TEST_P(KernelTest, EveryCarriedWeight)
{
    const Bytes data = noise(600, 11);
    const size_t lens[] = {0, 9, 10, 37, 64, 65, 599, 600};

    for (int32_t d : onRows())
        for (size_t n : lens)
            same(Bytes(data.begin(), data.begin() + n * st.bytes), d,
                 "d " + std::to_string(d) + ", length " + std::to_string(n));
    for (int32_t d : {1, 3, 7, 999})
        same(data, d, "d " + std::to_string(d));
}

// The vector kernels load whole vectors of input around the windows: the
// bytes that follow pE in the same buffer (here all 0x00 or all 0xFF,
// and an odd byte of a 16-bit sample) never count, at any length.
TEST_P(KernelTest, BytesPastTheEndNeverCount)
{
    const Bytes data = noise(300, 5);

    for (size_t n = 0; n <= 300; n++) {
        const Bytes part(data.begin(), data.begin() + n * st.bytes);
        const Out want = call(scalarKernel(st), st, part, 0);
        for (uint8_t fill : {0x00, 0xFF})
            for (auto &k : kernels) {
                Bytes in(part);
                in.resize(part.size() + 64, fill);
                Bytes q(part.size() / st.bytes + 1);
                const uint8_t *p = in.data();
                int32_t d = 0;
                uint8_t *e = k.second(p, in.data() + part.size(), q.data(), d, st);
                q.resize((size_t)(e - q.data()));
                ASSERT_EQ(q, want.q) << k.first << ": length " << n << ", fill " << (int)fill;
                ASSERT_EQ((size_t)(p - in.data()), want.used) << k.first << ": length " << n;
            }
    }
}

// Full scale: runs of the extreme samples alone and alternating, where the
// weighted sums and the scale reach their bounds, and a ramp through every
// 12-bit value, 16-bit samples 16 v held for a window each.
TEST_P(KernelTest, FullScaleAndEveryScaledValue)
{
    const bool b8 = st.bytes == 1;
    auto samples = [&](const std::vector<int32_t> &v) {
        Bytes b;
        for (int32_t x : v) {
            if (b8)
                b.push_back((uint8_t)x);
            else {
                b.push_back((uint8_t)(x & 0xFF));
                b.push_back((uint8_t)((x >> 8) & 0xFF));
            }
        }
        return b;
    };
    const int32_t lo = b8 ? 0x00 : -32768, hi = b8 ? 0xFF : 32767, mid = b8 ? 0x80 : 0;
    for (int32_t v : {lo, hi, mid, b8 ? 0x7F : -1, b8 ? 0x81 : -17})
        same(samples(std::vector<int32_t>(500, v)), 0, "constant " + std::to_string(v));
    std::vector<int32_t> alt;
    for (int i = 0; i < 500; i++)
        alt.push_back(i / 3 % 2 ? hi : lo);
    same(samples(alt), 0, "alternating extremes");

    std::vector<int32_t> ramp;
    for (int32_t v = -2048; v < 2048; v++)
        for (int j = 0; j < 8; j++)
            ramp.push_back(b8 ? (v + 2048) / 16 : 16 * v);
    same(samples(ramp), 0, "ramp");
}

// Data fed in blocks, the samples a kernel leaves carried to the front of
// the next block as the converter does: the stream is the scalar kernel's
// over the whole data at once, whatever the block sizes.
TEST_P(KernelTest, BlocksOfAnySizeMakeOneStream)
{
    const Bytes data = noise(40000, 3);
    const Out want = call(scalarKernel(st), st, data, 0);
    const size_t z = (size_t)st.z;
    const std::vector<size_t> sizes = {1, 2, z + 1, z + 2, 7, 8, 9, 31, 64, 125, 8192, 1000, 3};

    for (auto &k : kernels) {
        Bytes got, buf;
        int32_t d = 0;
        size_t at = 0, turn = 0;
        while (at < data.size()) {
            size_t n = sizes[turn++ % sizes.size()] * st.bytes;
            n = std::min(n, data.size() - at);
            buf.insert(buf.end(), data.begin() + at, data.begin() + at + n);
            at += n;
            const std::vector<uint8_t> in(buf);
            Bytes q(in.size() / st.bytes + 1);
            const uint8_t *p = in.data();
            uint8_t *e = k.second(p, in.data() + in.size(), q.data(), d, st);
            got.insert(got.end(), q.data(), e);
            ASSERT_LE(in.data() + in.size() - p, (ptrdiff_t)((z + 1) * st.bytes)) << k.first;
            buf.assign(p, in.data() + in.size());
        }
        EXPECT_EQ(got, want.q) << k.first;
        EXPECT_EQ(d, want.d) << k.first;
    }
}

INSTANTIATE_TEST_SUITE_P(Rates, KernelTest,
                         ::testing::Values(Rate{44100, 1}, Rate{44100, 2}, Rate{22050, 1}, Rate{22050, 2},
                                           Rate{11025, 1}, Rate{11025, 2}, Rate{22000, 1}, Rate{22000, 2},
                                           Rate{11000, 1}, Rate{11000, 2}));

// The choice: the widest kernel the processor has for an accepted step, and
// the scalar kernel for a step without rows.
TEST(KernelChoice, WidestThereIsAndScalarElsewhere)
{
    Step st{};
    ASSERT_TRUE(makeStep(st, 44100, 2));
    BlockKernel want = avx2Kernel(st) ? avx2Kernel(st) : sse2Kernel(st) ? sse2Kernel(st) : scalarKernel(st);
    EXPECT_EQ(blockKernel(st), want);

    ASSERT_TRUE(makeStep(st, 48000, 2));
    EXPECT_EQ(sse2Kernel(st), nullptr);
    EXPECT_EQ(avx2Kernel(st), nullptr);
    EXPECT_EQ(blockKernel(st), scalarKernel(st));
}

// The rows themselves: over one turn the weights of each row add up to the
// step and its window starts where the scalar kernel's does.
TEST(PhaseRows, WeightsAddUpToTheStepAndPositionsFollowIt)
{
    const auto &t = phaseRows<5512>;
    int32_t d = 0, pos = 0;
    for (int32_t k = 0; k < t.len + 8; k++) {
        int32_t sum = 0;
        for (int j = 0; j < t.win; j++)
            sum += t.w[k * t.win + j];
        ASSERT_EQ(sum, 5512) << k;
        ASSERT_EQ(t.pos[k], pos) << k;
        ASSERT_EQ(t.w[k * t.win], 1000 - d) << k;
        if (k < t.period) {
            ASSERT_EQ(t.row(d), k);
        }
        const int32_t x = stepWeights(d, 5, 512);
        pos += x + 1;
    }
    EXPECT_EQ(t.len, 125);
    EXPECT_EQ(phaseRows<2750>.len, 8);   // a period of 4, twice
    EXPECT_EQ(phaseRows<1378>.len, 500);
    EXPECT_EQ(t.row(1), -1);
}

// The .WVE file of data as the converter makes it, through kernel k: the
// header with the declared count, blocks of 8192 data bytes read in behind
// the carried samples (an odd last byte of 16-bit data unused), the
// silence byte up to the count.
std::string wveFile(BlockKernel k, const Step &st, uint32_t rate, const Bytes &data)
{
    const uint32_t declared = (uint32_t)declaredCount((uint32_t)data.size(), rate, st.bytes);
    uint8_t head[kHeaderSize];
    putHeader(makeHeader(declared, 0, 1), head);
    std::string file((const char *)head, kHeaderSize);
    uint8_t in[8192 + 2 * (kMaxZ + 1)], out[8192];
    size_t held = 0;
    int32_t d = 0;

    for (size_t at = 0; at < data.size();) {
        const size_t n = std::min<size_t>(8192, data.size() - at);
        std::memcpy(in + held, data.data() + at, n);
        at += n;
        const uint8_t *p = in, *pE = in + held + (st.bytes == 1 ? n : n & ~(size_t)1);
        const uint8_t *e = k(p, pE, out, d, st);
        file.append((const char *)out, (size_t)(e - out));
        held = (size_t)(pE - p);
        std::memmove(in, p, held);
    }
    if (file.size() > kHeaderSize + declared)
        return "more samples than the header declares";
    file.append(kHeaderSize + declared - file.size(), (char)kSilenceByte);
    return file;
}

// The checksum test's inputs (wve_checksums.h) through each kernel this
// processor has: every output the same SHA-256 as the built programs'.
TEST(KernelChecksums, EveryKernelGivesThePinnedOutputs)
{
    for (const sndpack::Case &c : sndpack::kChecksumCases) {
        Bytes data = c.bench ? sndpack::benchSignal(c.rate, c.bits, c.samples) : sndpack::sweep(c.bits, c.samples);
        if (c.odd)
            data.push_back(0x5A);
        Step st{};
        ASSERT_TRUE(makeStep(st, c.rate, c.bits / 8));
        const std::pair<const char *, BlockKernel> ks[] = {
            {"scalar", scalarKernel(st)}, {"sse2", sse2Kernel(st)}, {"avx2", avx2Kernel(st)}};
        for (const auto &k : ks) {
            if (k.second) {
                EXPECT_EQ(sndpack::sha256(wveFile(k.second, st, c.rate, data)), c.want)
                    << k.first << ": " << ::testing::PrintToString(c);
            }
        }
    }
}

}  // namespace
