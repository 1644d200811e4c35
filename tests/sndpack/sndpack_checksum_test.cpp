// The converter's output, byte for byte: both programs convert inputs made
// here (every accepted rate, both sample sizes, data that spans many
// blocks, odd and short lengths, full-scale values, and the benchmark's
// one-minute inputs) and each output file must hash to the SHA-256 pinned
// from the plain conversion, before any of its work was made faster. The
// benchmark (bench/run) checks its outputs against bench/expected.sha256,
// which holds the same values for the inputs both make. The inputs and
// the pins are in wve_checksums.h.
#include <gtest/gtest.h>

#include "sndpack_checksums.h"

using namespace sndpack;

namespace {

TEST(Sha256, KnownDigests)
{
    EXPECT_EQ(sha256(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_EQ(sha256("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    EXPECT_EQ(sha256(std::string(1000000, 'a')),
              "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0");
}

class WveChecksum : public ::testing::TestWithParam<Case> {};

TEST_P(WveChecksum, OutputIsPinned)
{
    const Case &c = GetParam();
    Bytes data = c.bench ? benchSignal(c.rate, c.bits, c.samples) : sweep(c.bits, c.samples);
    if (c.odd)
        data.push_back(0x5A);

    TempDir dir;
    ASSERT_FALSE(dir.path.empty());
    const Bytes in = canonical(c.rate, c.bits, data);
    if (c.bench) {   // the same input as bench/mkwav's
        std::string key = c.bench;
        key.replace(key.size() - 3, 3, "WAV");
        EXPECT_EQ(sha256(std::string(in.begin(), in.end())), benchPin(key));
    }
    writeBytes(dir.at("in.wav"), in);
    Result r = run(program(c.alt), {"in"}, dir.path);
    ASSERT_EQ(r.code, 0) << r.out << r.err;
    const std::string got = slurp(dir.at("IN.WVE"));
    ASSERT_GE(got.size(), 32u);
    const uint32_t declared = (uint8_t)got[18] | (uint8_t)got[19] << 8 | (uint8_t)got[20] << 16 |
                              (uint32_t)(uint8_t)got[21] << 24;
    EXPECT_EQ(got.size(), 32u + declared);
    EXPECT_EQ(sha256(got), c.want);
    if (c.bench) {
        EXPECT_EQ(benchPin(c.bench), c.want) << "bench/expected.sha256 pins another value";
    }
}

INSTANTIATE_TEST_SUITE_P(Outputs, WveChecksum, ::testing::ValuesIn(kChecksumCases));

}  // namespace
