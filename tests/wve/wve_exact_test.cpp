// wve convert --exact against the built sndpack and sndpack-alt: the same
// samples give the same bytes, whatever the input's layout, at every
// accepted rate and sample size, at block edges and odd lengths, with the
// options; other inputs are refused with what was found.
#include <random>

#include "wve_tool_run.h"

using namespace wvetest;

namespace {

struct Case {
    bool alt;
    uint32_t rate;
    unsigned bits;
    uint32_t bytes;   // data length
    uint16_t repeat, silence;
};

void PrintTo(const Case &c, std::ostream *os)
{
    *os << (c.alt ? "sndpack-alt " : "sndpack ") << c.rate << " Hz " << c.bits << "-bit, " << c.bytes
        << " bytes, -R" << c.repeat << " -S" << c.silence;
}

Bytes noise(uint32_t n, uint32_t seed)
{
    std::mt19937 gen(seed);
    Bytes b(n);
    for (auto &x : b)
        x = (uint8_t)gen();
    for (uint32_t i = 0; i < n && i < 48; i++)   // the extremes first
        b[i] = (i / 6) % 2 ? 0xFF : 0x00;
    return b;
}

class ExactLikeSndpack : public ::testing::TestWithParam<Case> {};

TEST_P(ExactLikeSndpack, SameBytesInEveryLayout)
{
    const Case &c = GetParam();
    TempDir dir;
    ASSERT_FALSE(dir.path.empty());
    const Bytes data = noise(c.bytes, c.bytes + c.rate);
    Bytes canonicalData = data;
    if (c.bits == 16 && data.size() % 2)
        canonicalData.pop_back();   // the odd byte is no sample
    sndpack::writeBytes(dir.at("in.wav"), wavFile(c.rate, c.bits, canonicalData));
    std::vector<std::string> args = {"in"};
    if (c.repeat)
        args.push_back("-R" + std::to_string(c.repeat));
    if (c.silence)
        args.push_back("-S" + std::to_string(c.silence));
    Result r = sndpack::run(sndpack::program(c.alt), args, dir.path);
    ASSERT_EQ(r.code, 0) << r.out << r.err;
    const std::string want = sndpack::slurp(dir.at("IN.WVE"));
    ASSERT_GE(want.size(), 32u);

    for (Layout l : {kCanonical, kList, kExtensible, kStreamed}) {
        sndpack::writeBytes(dir.at("x.wav"), wavFile(c.rate, c.bits, data, l));
        std::vector<std::string> w = {"convert", "x.wav", "--exact", "-q"};
        if (c.repeat)
            w.insert(w.end(), {"-r", std::to_string(c.repeat)});
        if (c.silence)
            w.insert(w.end(), {"--silence", std::to_string(c.silence)});
        r = wveRun(w, dir.path);
        ASSERT_EQ(r.code, 0) << "layout " << l << ": " << r.err;
        EXPECT_TRUE(r.out.empty()) << r.out;
        ASSERT_EQ(differ(sndpack::slurp(dir.at("x.WVE")), want), "") << "layout " << l;
    }
    // From standard input (a pipe-made file) to standard output.
    sndpack::writeBytes(dir.at("s.wav"), wavFile(c.rate, c.bits, data, kStreamed));
    r = runIo("/bin/sh", {"-c", "cat s.wav | " + wveProgram() + " convert --exact - -o - -r " +
                                    std::to_string(c.repeat) + " -s " + std::to_string(c.silence)},
              dir.path, "", dir.at("out.WVE"));
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(differ(sndpack::slurp(dir.at("out.WVE")), want), "");
}

// 8192 data bytes make one of sndpack's blocks: the lengths stop at a
// block's edge, one past it, inside one, below the step, and odd.
INSTANTIATE_TEST_SUITE_P(Table, ExactLikeSndpack, ::testing::Values(
    Case{false, 44100, 16, 8192 * 4, 0, 0},
    Case{false, 44100, 16, 8192 * 2 + 1, 3, 32},
    Case{false, 44100, 8, 8193, 0, 0},
    Case{false, 44100, 8, 6, 0, 0},
    Case{false, 22050, 16, 30001, 0, 263},
    Case{false, 22050, 8, 8192, 65535, 65535},
    Case{false, 11025, 16, 29635 * 2, 0, 0},   // makes one sample past the 8000/rate count
    Case{false, 11025, 8, 29635, 0, 0},
    Case{false, 11025, 8, 0, 0, 0},
    Case{true, 44100, 16, 20000, 2, 0},
    Case{true, 22000, 16, 8191, 0, 0},
    Case{true, 22000, 8, 24577, 0, 1},
    Case{true, 11000, 16, 44000, 0, 0},
    Case{true, 11000, 8, 3, 0, 0}));

// Anything but mono 8/16-bit PCM WAV at the five rates is refused, with
// what the file is; the other files of the run go on.
TEST(Exact, RefusesOtherInputsAndSaysWhat)
{
    TempDir dir;
    const Bytes pcm = noise(4000, 1);
    sndpack::writeBytes(dir.at("ok.wav"), wavFile(22050, 16, pcm));
    sndpack::writeBytes(dir.at("stereo.wav"), wavFile(22050, 16, pcm, kCanonical, 2));
    sndpack::writeBytes(dir.at("r48.wav"), wavFile(48000, 16, pcm));
    sndpack::writeBytes(dir.at("b24.wav"), wavFile(22050, 24, Bytes(3000, 0)));
    Result r = wveRun({"convert", "--exact", "stereo.wav", "ok.wav", "r48.wav", "b24.wav"}, dir.path);
    EXPECT_EQ(r.code, 2);
    EXPECT_NE(r.err.find("wve: stereo.wav: --exact takes mono 8- or 16-bit PCM WAV at 44100, 22050, "
                         "11025, 22000 or 11000 Hz; this is WAV"),
              std::string::npos)
        << r.err;
    EXPECT_NE(r.err.find("2 channels"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("wve: r48.wav: --exact takes"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("48000 Hz"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("wve: b24.wav: --exact takes"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("24"), std::string::npos) << r.err;
    EXPECT_TRUE(infoValid("ok.WVE", dir.path));
    for (const char *f : {"stereo.WVE", "r48.WVE", "b24.WVE"})
        EXPECT_FALSE(std::filesystem::exists(dir.at(f))) << f;
}

}  // namespace
