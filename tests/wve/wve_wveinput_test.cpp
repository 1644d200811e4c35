// A .WVE file as an input of convert, check and report, told by its
// signature wherever it comes from (a file of any name, standard input as
// a file or a pipe) and decoded by the core's decoder; and the one clip
// rule that convert, check and report count by.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/count.h"
#include "core/header.h"
#include "speechlike.h"
#include "wve_tool_run.h"

using namespace wvetest;

namespace {

std::string q(const std::string &s) { return "'" + s + "'"; }

// The sample bytes of a .WVE file, its header left out.
std::string samplesOf(const std::string &wve) { return wve.substr(wvecore::kHeaderSize); }


// check --json's object of one file, its "file" left out.
std::string figures(const Result &r)
{
    const size_t at = r.out.find("{\"file\":");
    const size_t from = r.out.find(',', at), to = r.out.find('\n', at);
    return at == std::string::npos ? "" : r.out.substr(from, to - from);
}

// A prompt with speech, a stretch past full scale and the silence around,
// as convert makes it from a 16-bit WAV.
struct Prompt {
    TempDir dir;
    std::string wve;
    Prompt()
    {
        std::vector<float> v(5000, 0.0f);
        const std::vector<float> s = speechlike::make(22050, 1.5, 0.6, 3);
        v.insert(v.end(), s.begin(), s.end());
        for (int i = 0; i < 2200; i++)
            v.push_back((float)(1.4 * std::sin(2 * M_PI * 300 * i / 22050.0)));
        v.resize(v.size() + 4000, 0.0f);
        sndpack::writeBytes(dir.at("src.wav"), wav16(22050, v));
        EXPECT_EQ(wveRun({"convert", "-q", "src.wav", "-o", "p.WVE"}, dir.path).code, 0);
        wve = sndpack::slurp(dir.at("p.WVE"));
    }
};

// convert gives a .WVE's decoded samples back, whatever the input's name
// and however it comes: the same sample bytes, then the fill of the count
// rule; the header is the options'.
TEST(WveInput, ConvertGivesTheSamplesBack)
{
    Prompt p;
    sndpack::writeBytes(p.dir.at("prompt.bin"), Bytes(p.wve.begin(), p.wve.end()));
    const std::string later = "12345" + p.wve;
    sndpack::writeBytes(p.dir.at("later.bin"), Bytes(later.begin(), later.end()));
    const struct {
        const char *name, *run;   // @ is the program
    } ways[] = {
        {"file", "@ convert -q -r 2 p.WVE -o out.WVE"},
        {"another name", "@ convert -q -r 2 prompt.bin -o out.WVE"},
        {"standard input, a file", "@ convert -q -r 2 - -o out.WVE < p.WVE"},
        {"standard input, a pipe", "cat p.WVE | @ convert -q -r 2 - -o out.WVE"},
        {"standard input, a file read from a point on",
         "{ dd bs=1 count=5 of=/dev/null 2>/dev/null; @ convert -q -r 2 - -o out.WVE; } < later.bin"},
    };
    const std::string in = samplesOf(p.wve);
    const uint64_t declared = wvecore::roundedCount(in.size());
    for (auto &way : ways) {
        std::string cmd = way.run;
        cmd.replace(cmd.find('@'), 1, q(wveProgram()));
        ASSERT_EQ(shell(cmd, p.dir.path), 0) << way.name;
        const std::string out = sndpack::slurp(p.dir.at("out.WVE"));
        const wvecore::SndFile h = headerOf(out);
        EXPECT_EQ(h.Samples, declared) << way.name;
        EXPECT_EQ(h.Repeats, 2) << way.name;
        ASSERT_EQ(out.size(), wvecore::kHeaderSize + declared) << way.name;
        EXPECT_EQ(differ(samplesOf(out).substr(0, in.size()), in), "") << way.name;
        EXPECT_EQ(samplesOf(out).substr(in.size()), std::string(declared - in.size(), '\x55')) << way.name;
    }
    // The line counts every sample there, and as clipped those check
    // counts in the input (the stretch past full scale), none clipped as
    // written.
    const Result r = wveRun({"convert", "p.WVE", "-o", "again.WVE"}, p.dir.path);
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out.rfind("p.WVE -> again.WVE: " + std::to_string(in.size()) + " samples, " +
                              std::to_string(declared) + " declared, ", 0), 0u) << r.out;
    const std::string clipped = field(wveRun({"check", "--json", "p.WVE"}, p.dir.path).out, "clipped");
    EXPECT_NE(r.out.find(", " + clipped + " clipped\n"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("as written"), std::string::npos) << r.out;
}

// With a gain, a level or a trim, a .WVE gives what a 16-bit WAV of its
// decoded samples gives; --exact refuses it as any 8000 Hz input.
TEST(WveInput, ShapedAsItsDecodedWav)
{
    Prompt p;
    ASSERT_EQ(wveRun({"decode", "-q", "p.WVE", "-o", "dec.wav"}, p.dir.path).code, 0);
    const std::vector<std::vector<std::string>> options = {
        {"--gain", "-6"}, {"--gain", "4.5"}, {"--level", "-22"}, {"--trim", "--highpass", "120"},
        {"--trim", "--level", "-18", "--peak", "-3"}};
    for (auto &opts : options) {
        std::vector<std::string> a = {"convert", "-q", "p.WVE", "-o", "a.WVE"}, b = {"convert", "-q", "dec.wav", "-o", "b.WVE"};
        a.insert(a.end(), opts.begin(), opts.end());
        b.insert(b.end(), opts.begin(), opts.end());
        ASSERT_EQ(wveRun(a, p.dir.path).code, 0) << opts[0];
        ASSERT_EQ(wveRun(b, p.dir.path).code, 0) << opts[0];
        EXPECT_EQ(differ(sndpack::slurp(p.dir.at("a.WVE")), sndpack::slurp(p.dir.at("b.WVE"))), "") << opts[0];
    }
    for (const char *in : {"p.WVE", "dec.wav"}) {
        const Result r = wveRun({"convert", "--exact", in, "-o", "x.WVE"}, p.dir.path);
        EXPECT_EQ(r.code, 2) << in;
        EXPECT_NE(r.err.find("--exact takes mono 8- or 16-bit PCM WAV"), std::string::npos) << r.err;
        EXPECT_NE(r.err.find("8000 Hz"), std::string::npos) << r.err;
    }
    EXPECT_FALSE(p.dir.exists("x.WVE"));
}

// A .WVE that cannot be decoded is refused, and one cut short as a WAV file
// cut short is: converted as far as it goes only when asked.
TEST(WveInput, ConvertRefusesWhatCannotBeDecoded)
{
    Prompt p;
    std::string badVersion = p.wve;
    badVersion[16] = 0x10;
    sndpack::writeBytes(p.dir.at("version.WVE"), Bytes(badVersion.begin(), badVersion.end()));
    sndpack::writeBytes(p.dir.at("short.WVE"), Bytes(p.wve.begin(), p.wve.begin() + 20));
    sndpack::writeBytes(p.dir.at("cut.WVE"), Bytes(p.wve.begin(), p.wve.begin() + 1000));
    const struct {
        const char *in, *why;
    } cases[] = {{"version.WVE", "wve: version.WVE: the version is 4112, not 4111\n"},
                 {"short.WVE", "wve: short.WVE: shorter than the 32-byte header (20 bytes)\n"},
                 {"cut.WVE", "wve: cut.WVE: truncated: 968 sample bytes, "}};
    for (auto &c : cases) {
        const Result r = wveRun({"convert", c.in, "-o", "x.WVE"}, p.dir.path);
        EXPECT_EQ(r.code, 2) << c.in;
        EXPECT_EQ(r.err.compare(0, std::strlen(c.why), c.why), 0) << r.err;
        EXPECT_FALSE(p.dir.exists("x.WVE")) << c.in;
    }
    const Result r = wveRun({"convert", "-q", "--allow-truncated", "cut.WVE", "-o", "x.WVE"}, p.dir.path);
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(samplesOf(sndpack::slurp(p.dir.at("x.WVE"))).substr(0, 968), samplesOf(p.wve).substr(0, 968));
}

// check and report read a .WVE on standard input as they read the file.
TEST(WveInput, StandardInputMeasuredAsTheFile)
{
    Prompt p;
    // The stretch past full scale is flattened peaks, which fail it.
    const Result file = wveRun({"check", "--json", "p.WVE"}, p.dir.path);
    ASSERT_EQ(file.code, 2) << file.err;
    ASSERT_NE(figures(file), "");
    EXPECT_EQ(field(file.out, "wve"), "true");
    EXPECT_EQ(field(file.out, "repeats"), "1");
    EXPECT_NE(field(file.out, "clipped"), "0");   // the stretch past full scale
    const Result asFile = runIo(wveProgram(), {"check", "--json", "-"}, p.dir.path, p.dir.at("p.WVE"));
    EXPECT_EQ(asFile.code, 2) << asFile.err;
    EXPECT_EQ(figures(asFile), figures(file));
    ASSERT_EQ(shell("cat p.WVE | " + q(wveProgram()) + " check --json - > piped.json; test $? = 2", p.dir.path), 0);
    Result piped;
    piped.out = sndpack::slurp(p.dir.at("piped.json"));
    EXPECT_EQ(figures(piped), figures(file));

    const Result page = runIo(wveProgram(), {"report", "-o", "r.html", "-"}, p.dir.path, p.dir.at("p.WVE"));
    EXPECT_EQ(page.code, 2) << page.err;
    const std::string html = sndpack::slurp(p.dir.at("r.html"));
    EXPECT_NE(html.find("\"check\":{\"file\":\"-\"" + figures(file) + ",\"pass\""), std::string::npos);
}

// A float input held at full scale of either sign, just past +full scale
// and at -2047.7/2048: the samples beyond -2048 .. 2048 are clipped (only
// the third stretch), and convert, check and report count the same ones.
TEST(WveInput, OneClipCountEverywhere)
{
    TempDir dir;
    const float levels[] = {1.0f, -1.0f, 2048.5f / 2048, -2047.7f / 2048};
    const uint32_t each = 2000;
    Bytes data;
    for (float v : levels)
        for (uint32_t i = 0; i < each; i++) {
            uint32_t u;
            std::memcpy(&u, &v, 4);
            sndpack::put32(data, u);
        }
    Bytes f = wavFile(8000, 32, data);
    f[20] = 3;   // IEEE float
    sndpack::writeBytes(dir.at("f.wav"), f);
    const Result conv = wveRun({"convert", "f.wav", "-o", "f.WVE"}, dir.path);
    ASSERT_EQ(conv.code, 0) << conv.err;
    EXPECT_NE(conv.out.find(", 2000 clipped"), std::string::npos) << conv.out;
    const Result check = wveRun({"check", "--json", "f.wav"}, dir.path);
    EXPECT_EQ(field(check.out, "clipped"), "2000") << check.out;
    ASSERT_EQ(wveRun({"report", "-o", "r.html", "f.wav"}, dir.path).code, 2);   // clipped: it fails the default
    const std::string html = sndpack::slurp(dir.at("r.html"));
    EXPECT_NE(html.find("\"check\":{\"file\":\"f.wav\"" + figures(check) + ","), std::string::npos);
    // The page marks one stretch: the third quarter of the columns.
    const size_t clips = html.find("\"clips\":[");
    ASSERT_NE(clips, std::string::npos);
    const std::string marks = html.substr(clips + 9, html.find(']', clips + 9) - clips - 9);
    EXPECT_EQ(std::count(marks.begin(), marks.end(), ','), 1) << marks;
}

}  // namespace
