// wve info and wve decode on files made here: valid, truncated, over-long,
// foreign and short files; the decoded sign, level and length, as stored
// and as played.
#include <cmath>

#include "core/alaw.h"
#include "wve_tool_run.h"

using namespace wvetest;

namespace {

// A .WVE file: the header's fields, then the sample bytes given.
std::string wveFile(uint32_t samples, uint16_t silence, uint16_t repeats, const Bytes &data)
{
    // The sample count goes into the header as given and is not compared with data.size(), which
    // lets the tests declare more samples than they store, such as 2048 declared over 1000 bytes.
    uint8_t h[32];
    wvecore::putHeader(wvecore::makeHeader(samples, silence, repeats), h);
    return std::string(h, h + 32) + std::string(data.begin(), data.end());
}

// Streaming a std::string writes all size() bytes, NULs included, and the stream closes on return,
// so the file is complete before the tool is started on it.
void put(const std::string &path, const std::string &bytes)
{
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f << bytes;
}

TEST(Info, ValidFileFieldsAndTimes)
{
    TempDir dir;
    put(dir.at("a.WVE"), wveFile(8192, 263, 65535, Bytes(8192, 0x55)));
    Result r = wveRun({"info", "a.WVE"}, dir.path);
    EXPECT_EQ(r.code, 0);
    // At 8000 samples a second, 8192 samples last 1.024 s and the silence 263/32 = 8.21875 s,
    // together 9.24275 s; 65535 times that is 605723.62125 s.
    EXPECT_EQ(r.out, "a.WVE: valid\n"
                     "  signature     ALawSoundFile**\n"
                     "  version       4111\n"
                     "  samples       8192\n"
                     "  silence       263/32 s\n"
                     "  repeats       65535\n"
                     "  single time   9.24275 seconds\n"
                     "  total time    605723.62125 seconds\n");
    r = wveRun({"info", "--json", "a.WVE"}, dir.path);
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.out, "{\"file\":\"a.WVE\",\"valid\":true,\"problems\":[],\"version\":4111,\"samples\":8192,"
                     "\"silence\":263,\"repeats\":65535,\"seconds\":9.24275,\"total_seconds\":605723.62125}\n");
}

// Each damaged file is found, with what is wrong; one line of JSON a
// file; exit 2 when any is not valid.
TEST(Info, DamagedFiles)
{
    TempDir dir;
    const std::string good = wveFile(1024, 0, 1, Bytes(1024, 0x55));
    put(dir.at("good.WVE"), good);
    // 600 bytes less the 32 of the header leave the 568 sample bytes that the message reports.
    put(dir.at("cut.WVE"), good.substr(0, 600));
    put(dir.at("long.WVE"), good + "xyz");
    put(dir.at("foreign.WVE"), std::string(sndpack::readBytes(KELP_SOURCE_DIR "/samples/chime.wav").size(), 'R'));
    put(dir.at("short.WVE"), "ALawSound");
    std::string v = good;
    // The version is stored low byte first from offset 16: 4111 is 0x100F, so 0x10 here makes it
    // 0x1010, which is 4112.
    v[16] = 0x10;
    put(dir.at("version.WVE"), v);
    // The problems are matched as raw JSON text, so quotes inside a message are escaped twice,
    // once for C++ and once for JSON.
    const struct {
        const char *file, *problem;
    } cases[] = {
        {"cut.WVE", "\"problems\":[\"truncated: 568 sample bytes, 1024 declared\"]"},
        {"long.WVE", "\"problems\":[\"3 bytes follow the 1024 declared samples\"]"},
        {"foreign.WVE", "\"problems\":[\"not a .WVE file: the signature is not \\\"ALawSoundFile**\\\"\"],"
                        "\"version\":null"},
        {"short.WVE", "\"problems\":[\"shorter than the 32-byte header (9 bytes)\"]"},
        {"version.WVE", "\"problems\":[\"the version is 4112, not 4111\"]"},
        {"missing.WVE", "\"problems\":[\"cannot be read: No such file or directory\"]"},
    };
    for (auto &c : cases) {
        Result r = wveRun({"info", "--json", c.file}, dir.path);
        EXPECT_EQ(r.code, 2) << c.file;
        EXPECT_NE(r.out.find(std::string("{\"file\":\"") + c.file + "\",\"valid\":false,"), std::string::npos)
            << r.out;
        EXPECT_NE(r.out.find(c.problem), std::string::npos) << r.out;
    }
    // One damaged file sets the exit code for the whole run, yet the valid one still gets its
    // line. The option is also accepted after the names.
    Result r = wveRun({"info", "good.WVE", "cut.WVE", "--json"}, dir.path);
    EXPECT_EQ(r.code, 2);
    EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 2);
    r = wveRun({"info", "cut.WVE"}, dir.path);
    EXPECT_NE(r.out.find("cut.WVE: NOT VALID\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("  problem: truncated: 568 sample bytes, 1024 declared\n"), std::string::npos) << r.out;
    r = wveRun({"info", "missing.WVE"}, dir.path);
    EXPECT_NE(r.err.find("wve: missing.WVE: cannot be read: No such file or directory"), std::string::npos);
    r = runIo(wveProgram(), {"info", "-"}, dir.path, dir.at("good.WVE"));
    EXPECT_EQ(r.code, 0) << r.out;
}

// A name that is not UTF-8 still makes valid JSON.
TEST(Info, JsonOfAnyName)
{
    TempDir dir;
    put(dir.at("a\xff\"b.WVE"), wveFile(1024, 0, 1, Bytes(1024, 0x55)));
    Result r = wveRun({"info", "--json", "a\xff\"b.WVE"}, dir.path);
    EXPECT_EQ(r.code, 0);
    // The byte 0xFF comes out as EF BF BD, the UTF-8 form of U+FFFD, and the quote gains a
    // backslash. Searching backwards from position 0 matches only at the very start of the output.
    EXPECT_EQ(r.out.rfind("{\"file\":\"a\xEF\xBF\xBD\\\"b.WVE\",\"valid\":true", 0), 0u) << r.out;
}

// Reads the 16-bit little-endian samples after a 44-byte header; an odd last byte is ignored. The
// casts to uint8_t keep a negative char from setting the high bits: 0x18, 0xFC gives 0xFC18, which
// is -1000.
std::vector<int> pcm(const std::string &wav)
{
    std::vector<int> v;
    for (size_t i = 44; i + 1 < wav.size(); i += 2)
        v.push_back((int16_t)((uint8_t)wav[i] | (uint8_t)wav[i + 1] << 8));
    return v;
}

// Non-negative samples are stored with bit 7 clear: decode turns them
// into positive values, and full scale into 16-bit full scale.
TEST(Decode, SignLevelAndHeader)
{
    TempDir dir;
    Bytes data;
    for (int x : {0, 1000, -1000, 2047, -2048, 100})
        data.push_back(wvecore::acompand(x));
    // Fills up to the 1024 samples declared, or the file would be refused as truncated.
    data.resize(1024, 0x55);
    put(dir.at("In.WVE"), wveFile(1024, 8, 2, data));
    Result r = wveRun({"decode", "In.WVE"}, dir.path);
    ASSERT_EQ(r.code, 0) << r.err;
    // 1024 / 8000 is 0.128 s: without --as-played, the silence of 8 and the 2 repeats add nothing.
    EXPECT_EQ(r.out, "In.WVE -> In.wav: 1024 samples, 0.128 seconds\n");
    const std::string w = sndpack::slurp(dir.at("In.wav"));
    ASSERT_EQ(w.size(), 44u + 2048);
    // Little-endian fields: the RIFF size 0x0824 is 36 + 2048, the rate 0x1F40 is 8000, the byte
    // rate 0x3E80 is 16000 and the data size 0x0800 is 2048.
    const uint8_t head[] = {'R', 'I', 'F', 'F', 0x24, 8, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' ', 16, 0, 0, 0,
                            1, 0, 1, 0, 0x40, 0x1F, 0, 0, 0x80, 0x3E, 0, 0, 2, 0, 16, 0, 'd', 'a', 't', 'a', 0, 8, 0, 0};
    EXPECT_EQ(w.substr(0, 44), std::string(head, head + 44));
    const std::vector<int> v = pcm(w);
    // A-law has no code for exact zero, so 0 comes back as a small positive value. The inputs are
    // on a 12-bit scale and the output is 16 times larger, so 1000 returns near 16000. Each
    // tolerance is 16 times the A-law step at that level: 4 at 100, 32 at 1000, 64 at 2047.
    EXPECT_GT(v[0], 0);
    EXPECT_LT(v[0], 32);
    EXPECT_NEAR(v[1], 16000, 16 * 32);
    EXPECT_NEAR(v[2], -16000, 16 * 32);
    EXPECT_NEAR(v[3], 32767, 16 * 64);
    EXPECT_EQ(v[4], -32768);
    EXPECT_NEAR(v[5], 1600, 16 * 4);
}

// --as-played: the samples and the silence after them, every repeat;
// refused when that would not fit a WAV file.
TEST(Decode, AsPlayed)
{
    TempDir dir;
    put(dir.at("a.WVE"), wveFile(1024, 1, 3, Bytes(1024, 0x3A)));
    Result r = wveRun({"decode", "--as-played", "a.WVE", "-o", "p.wav"}, dir.path);
    ASSERT_EQ(r.code, 0) << r.err;
    // A silence of 1/32 s is 250 samples, so one pass is 1024 + 250 = 1274 and three are 3822, or
    // 0.47775 s.
    EXPECT_EQ(r.out, "a.WVE -> p.wav: 3822 samples, 0.47775 seconds\n");
    const std::vector<int> v = pcm(sndpack::slurp(dir.at("p.wav")));
    ASSERT_EQ(v.size(), 3u * (1024 + 250));
    // The stored byte decodes to a non-zero value, so zeros mark the silence: samples 0 to 1023
    // sound, 1024 to 1273 are silent, and 1274 starts the next pass.
    for (size_t i = 0; i < v.size(); i++)
        ASSERT_EQ(v[i] != 0, i % 1274 < 1024) << i;
    // (1024 + 65535 * 250) * 65535 is 1073776164090, which takes more than 32 bits to count.
    put(dir.at("big.WVE"), wveFile(1024, 65535, 65535, Bytes(1024, 0x55)));
    r = wveRun({"decode", "--as-played", "big.WVE"}, dir.path);
    EXPECT_EQ(r.code, 2);
    EXPECT_NE(r.err.find("wve: big.WVE: 1073776164090 samples as played are more than a WAV file holds"),
              std::string::npos)
        << r.err;
    EXPECT_FALSE(std::filesystem::exists(dir.at("big.wav")));
}

TEST(Decode, RefusesDamagedFiles)
{
    TempDir dir;
    put(dir.at("cut.WVE"), wveFile(2048, 0, 1, Bytes(1000, 0x55)));
    put(dir.at("foreign.WVE"), std::string(100, 'x'));
    // This is the default output name for cut.WVE; its text must survive the refused decode.
    put(dir.at("cut.wav"), "keep");
    // Both names are given in one run, so the first refusal must not keep the second file from
    // being reported.
    Result r = wveRun({"decode", "cut.WVE", "foreign.WVE"}, dir.path);
    EXPECT_EQ(r.code, 2);
    EXPECT_NE(r.err.find("wve: cut.WVE: truncated: 1000 sample bytes, 2048 declared\n"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("wve: foreign.WVE: not a .WVE file"), std::string::npos) << r.err;
    EXPECT_EQ(sndpack::slurp(dir.at("cut.wav")), "keep");
    EXPECT_FALSE(std::filesystem::exists(dir.at("foreign.wav")));
}

}  // namespace
