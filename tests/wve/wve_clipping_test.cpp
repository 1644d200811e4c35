// Clipping stays in view: a prompt levelled down from a clipped source is
// flagged by check, in clipped and as a problem, and marked on report's
// page, and convert's line gives the source's clipped samples as read; clean speech from espeak-ng in
// several voices and levels, and tones, are not flagged.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "wve_tool_run.h"

using namespace wvetest;

namespace {


// Each object of check --json's array.
std::vector<std::string> objects(const std::string &json)
{
    std::vector<std::string> o;
    for (size_t at = json.find("{\"file\""); at != std::string::npos; at = json.find("{\"file\"", at + 1))
        o.push_back(json.substr(at, json.find("]}", at) + 2 - at));
    return o;
}

// A 16-bit WAV's samples after its 44-byte header (espeak-ng writes that
// layout), times gain, clipped at 16-bit full scale, written as a WAV again.
void amplify(const std::string &from, const std::string &to, uint32_t rate, double gainDb)
{
    const std::string b = sndpack::slurp(from);
    const double g = std::pow(10.0, gainDb / 20);
    Bytes d;
    for (size_t i = 44; i + 1 < b.size(); i += 2) {
        const int16_t s = (int16_t)((uint8_t)b[i] | (uint8_t)b[i + 1] << 8);
        const long v = std::lrint(std::max(-32768.0, std::min(32767.0, s * g)));
        sndpack::put16(d, (unsigned)(int)v & 0xFFFF);
    }
    sndpack::writeBytes(to, wavFile(rate, 16, d));
}

}  // namespace

TEST(Clipping, ClippedSourceFlaggedAfterLevelling)
{
    NEED_TOOL("espeak-ng");
    TempDir dir;
    ASSERT_EQ(shell("espeak-ng -w s.wav 'The quick brown fox jumps over the lazy dog near the river bank.'", dir.path), 0);
    for (double over : {12.0, 20.0}) {
        SCOPED_TRACE(over);
        amplify(dir.at("s.wav"), dir.at("c.wav"), 22050, over);
        const Result src = wveRun({"check", "--json", "c.wav"}, dir.path);
        const std::string clipped = field(src.out, "clipped");
        ASSERT_NE(clipped, "0") << src.out;
        const Result conv = wveRun({"convert", "--level", "-26", "-o", "c.WVE", "c.wav"}, dir.path);
        ASSERT_EQ(conv.code, 0) << conv.err;
        EXPECT_NE(conv.out.find(", " + clipped + " clipped, level"), std::string::npos) << conv.out;
        const Result out = wveRun({"check", "--json", "c.WVE"}, dir.path);
        EXPECT_EQ(out.code, 2) << out.out;
        EXPECT_NE(field(out.out, "clipped"), "0") << out.out;
        EXPECT_NE(field(out.out, "flat_peaks"), "0") << out.out;
        EXPECT_NE(out.out.find("flattened peaks"), std::string::npos) << out.out;
        EXPECT_EQ(field(out.out, "pass"), "false") << out.out;
        // The page marks them as clipped.
        EXPECT_EQ(wveRun({"report", "-o", "r.html", "c.WVE"}, dir.path).code, 2);
        const std::string page = sndpack::slurp(dir.at("r.html"));
        const size_t clips = page.find("\"clips\":[");
        ASSERT_NE(clips, std::string::npos);
        EXPECT_EQ(page[clips + 9], '[') << page.substr(clips, 40);
    }
}

// 40 sentences (eight voices, five sentences), each as espeak-ng says it
// and converted plainly, levelled to -20, -26 and -30 dBFS, and levelled
// and trimmed with a high-pass: 200 prompts, none flagged, nor their
// sources.
TEST(Clipping, CleanSpeechNotFlagged)
{
    NEED_TOOL("espeak-ng");
    TempDir dir;
    const char *voices[] = {"en", "en-us", "de", "fr", "es", "it", "en+f3", "en+m3"};
    const char *lines[] = {"Please hold the line.", "Your call is important to us.",
                           "Press one for sales, two for support.", "The office is closed today.",
                           "Thank you for calling, goodbye."};
    std::string make;
    int k = 0;
    for (const char *v : voices)
        for (const char *l : lines)
            make += std::string("espeak-ng -v ") + v + " -w p" + std::to_string(k++) + ".wav '" + l + "' & ";
    ASSERT_EQ(shell(make + "wait", dir.path), 0);
    const std::vector<std::vector<std::string>> ways = {
        {}, {"--level", "-20"}, {"--level", "-26"}, {"--level", "-30"},
        {"--level", "-26", "--trim", "--highpass", "100"}};
    std::vector<std::string> checked;
    for (size_t w = 0; w < ways.size(); w++) {
        const std::string out = "o" + std::to_string(w);
        dir.mkdir(out);
        std::vector<std::string> args = {"convert", "-q", "-j", "4", "-d", out};
        args.insert(args.end(), ways[w].begin(), ways[w].end());
        for (int i = 0; i < k; i++) {
            args.push_back("p" + std::to_string(i) + ".wav");
            if (w == 0)
                checked.push_back(args.back());
            checked.push_back(out + "/p" + std::to_string(i) + ".WVE");
        }
        const Result r = wveRun(args, dir.path);
        ASSERT_EQ(r.code, 0) << r.err;
    }
    std::vector<std::string> args = {"check", "--json"};
    args.insert(args.end(), checked.begin(), checked.end());
    const Result r = wveRun(args, dir.path);
    const std::vector<std::string> o = objects(r.out);
    ASSERT_EQ(o.size(), checked.size()) << r.out;
    for (const std::string &f : o) {
        EXPECT_EQ(field(f, "flat_peaks"), "0") << f;
        EXPECT_EQ(f.find("flattened"), std::string::npos) << f;
        // espeak-ng's own files peak near full scale, so the resampler's
        // overshoot takes some samples past the A-law step (the step's
        // own clipping, as before); the levelled prompts have none.
        if (f.find("\"file\":\"o0/") == std::string::npos && f.find(".wav\"") == std::string::npos) {
            EXPECT_EQ(field(f, "clipped"), "0") << f;
        }
    }
}

// Tones over the band at several levels, as WAV files at 8000 and 44100 Hz
// and converted: none flagged.
TEST(Clipping, TonesNotFlagged)
{
    TempDir dir;
    std::vector<std::string> args = {"check", "--json"};
    int k = 0;
    for (double freq : {50.0, 220.0, 1000.0, 3400.0})
        for (double amp : {0.99, 0.5, 0.05})
            for (uint32_t rate : {8000u, 44100u}) {
                const std::string name = "t" + std::to_string(k++);
                sndpack::writeBytes(dir.at(name + ".wav"), wavFile(rate, 16, sine16(rate, freq, amp, rate)));
                ASSERT_EQ(wveRun({"convert", "-q", name + ".wav"}, dir.path).code, 0);
                args.push_back(name + ".wav");
                args.push_back(name + ".WVE");
            }
    const Result r = wveRun(args, dir.path);
    const std::vector<std::string> o = objects(r.out);
    ASSERT_EQ(o.size(), args.size() - 2) << r.out;
    for (const std::string &f : o)
        EXPECT_EQ(field(f, "flat_peaks"), "0") << f;
}
