// Dropouts and loop seams as check finds them: a 250 ms gap cut into the
// loudest part of an espeak-ng sentence fails --max-dropout 100, the
// natural pauses of 20 espeak-ng sentences do not; a .WVE file of a tone
// of whole cycles with repeats passes --max-seam, one cut mid-cycle
// fails; --loop checks any file's seam.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "core/alaw.h"
#include "core/clip.h"
#include "core/header.h"
#include "wve_tool_run.h"

using namespace wvetest;

namespace {


// A 16-bit WAV's samples after its 44-byte header (espeak-ng's layout).
std::vector<int16_t> samples16(const std::string &b)
{
    std::vector<int16_t> v;
    for (size_t i = 44; i + 1 < b.size(); i += 2)
        v.push_back((int16_t)((uint8_t)b[i] | (uint8_t)b[i + 1] << 8));
    return v;
}

// Where a gap of len samples lies between the loudest sound: the start
// whose 20 ms before and 20 ms after, the quieter of the two, are loudest.
size_t loudestGap(const std::vector<int16_t> &v, size_t len, size_t edge)
{
    std::vector<double> sum(v.size() + 1, 0);
    for (size_t i = 0; i < v.size(); i++)
        sum[i + 1] = sum[i] + (double)v[i] * v[i];
    size_t best = edge;
    double most = -1;
    for (size_t at = edge; at + len + edge <= v.size(); at++) {
        const double e = std::min(sum[at] - sum[at - edge], sum[at + len + edge] - sum[at + len]);
        if (e > most)
            most = e, best = at;
    }
    return best;
}

// A .WVE file of n samples of a sine of hz, played repeats times with
// silence ticks between.
void toneWve(const std::string &path, double hz, uint32_t n, uint16_t repeats, uint16_t silence)
{
    Bytes b(wvecore::kHeaderSize);
    wvecore::putHeader(wvecore::makeHeader(n, silence, repeats), b.data());
    for (uint32_t i = 0; i < n; i++)
        b.push_back(wvecore::alawStep(0.5 * std::sin(2 * M_PI * hz * i / 8000) * wvecore::kAlawScale).byte);
    sndpack::writeBytes(path, b);
}

}  // namespace

TEST(Dropouts, GapInASentenceFailsNaturalPausesDoNot)
{
    NEED_TOOL("espeak-ng");
    TempDir dir;
    ASSERT_EQ(shell("espeak-ng -w s.wav 'Thank you for calling. Your call is important to us, please stay on the "
                    "line, and an agent will be with you shortly.'",
                    dir.path),
              0);
    const std::string b = sndpack::slurp(dir.at("s.wav"));
    std::vector<int16_t> v = samples16(b);
    const size_t len = 22050 / 4, at = loudestGap(v, len, 441);
    for (size_t i = at; i < at + len; i++)
        v[i] = 0;
    std::vector<float> f(v.begin(), v.end());
    for (float &x : f)
        x /= 32768;
    sndpack::writeBytes(dir.at("cut.wav"), wav16(22050, f));

    const Result ok = wveRun({"check", "--json", "--max-dropout", "100", "s.wav"}, dir.path);
    EXPECT_EQ(ok.code, 0) << ok.out;
    EXPECT_EQ(field(ok.out, "dropout_ms"), "0") << ok.out;
    EXPECT_NE(ok.out.find("\"dropouts\":[]"), std::string::npos) << ok.out;

    const Result r = wveRun({"check", "--json", "--max-dropout", "100", "cut.wav"}, dir.path);
    EXPECT_EQ(r.code, 2) << r.out;
    EXPECT_NEAR(std::stod(field(r.out, "dropout_ms")), 250, 3) << r.out;
    const double secs = (double)at / 22050;
    EXPECT_NEAR(std::stod(field(r.out, "at")), secs, 0.003) << r.out;
    const size_t p = r.out.find("max-dropout: a dropout inside the speech, ");
    ASSERT_NE(p, std::string::npos) << r.out;
    EXPECT_NE(r.out.find(" ms at " + std::to_string(secs).substr(0, 3), p), std::string::npos) << r.out;
    // A limit above it passes; the text row gives the dropout in ms.
    EXPECT_EQ(wveRun({"check", "--max-dropout", "300", "cut.wav"}, dir.path).code, 0);
    const Result row = wveRun({"check", "--no-defaults", "cut.wav"}, dir.path);
    EXPECT_NE(row.out.find("  dropout   seam  verdict\n"), std::string::npos) << row.out;
    EXPECT_NE(row.out.find(" " + field(r.out, "dropout_ms") + "      -  pass  cut.wav\n"), std::string::npos)
        << row.out;

    // Twenty sentences in four voices, each with its natural pauses of
    // exact zeros.
    const char *sentences[] = {
        "Welcome. Please listen carefully, as our menu options have changed.",
        "For sales, press one. For support, press two; for billing, press three.",
        "Your call may be recorded for training purposes. Thank you for waiting.",
        "We are sorry, all of our agents are busy. Please hold, or call again later.",
        "The number you have dialled is not in service. Please check the number, and try again.",
    };
    const char *voices[] = {"en", "en-us", "de", "fr"};
    std::vector<std::string> args = {"check", "--max-dropout", "100"};
    for (size_t s = 0; s < std::size(sentences); s++)
        for (size_t k = 0; k < std::size(voices); k++) {
            const std::string name = "n" + std::to_string(s) + std::to_string(k) + ".wav";
            ASSERT_EQ(shell(std::string("espeak-ng -v ") + voices[k] + " -w " + name + " '" + sentences[s] + "'",
                            dir.path),
                      0);
            args.push_back(name);
        }
    const Result all = wveRun(args, dir.path);
    EXPECT_EQ(all.code, 0) << all.out;
}

TEST(LoopSeam, WholeCyclesPassACutFailsLoopChecksAnyFile)
{
    TempDir dir;
    struct Case {
        const char *name;
        double hz;
        uint32_t n;
        uint16_t repeats, silence;
        int code;   // of check --max-seam -12
    } cases[] = {
        {"whole.WVE", 400, 8000, 3, 0, 0},        // 400 whole cycles
        {"cut.WVE", 250, 8000 + 8, 3, 0, 2},      // ends at the top, starts at zero
        {"gap.WVE", 250, 8000 + 8, 3, 32, 2},     // from the top into the silence
        {"once.WVE", 250, 8000 + 8, 1, 0, 0},     // played once: no seam
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        toneWve(dir.at(c.name), c.hz, c.n, c.repeats, c.silence);
        const Result r = wveRun({"check", "--no-defaults", "--json", "--max-seam", "-12", c.name}, dir.path);
        EXPECT_EQ(r.code, c.code) << r.out;
        const std::string seam = field(r.out, "seam");
        if (c.repeats == 1)
            EXPECT_EQ(seam, "null") << r.out;
        else if (c.code == 0)
            EXPECT_LT(std::stod(seam), -25) << r.out;
        else
            EXPECT_NE(r.out.find("max-seam: the loop's seam jumps "), std::string::npos) << r.out;
    }
    // --loop: the file played once is checked as a loop, and so is a WAV.
    EXPECT_EQ(wveRun({"check", "--no-defaults", "--loop", "--max-seam", "-12", "once.WVE"}, dir.path).code, 2);
    sndpack::writeBytes(dir.at("cut.wav"), wavFile(8000, 16, sine16(8000, 250, 0.5, 8000 + 8)));
    sndpack::writeBytes(dir.at("whole.wav"), wavFile(8000, 16, sine16(8000, 400, 0.5, 8000)));
    const Result wav = wveRun({"check", "--no-defaults", "--json", "--max-seam", "-12", "cut.wav"}, dir.path);
    EXPECT_EQ(wav.code, 0) << wav.out;
    EXPECT_EQ(field(wav.out, "seam"), "null") << wav.out;
    EXPECT_EQ(wveRun({"check", "--no-defaults", "--loop", "--max-seam", "-12", "cut.wav"}, dir.path).code, 2);
    EXPECT_EQ(wveRun({"check", "--no-defaults", "--loop", "--max-seam", "-12", "whole.wav"}, dir.path).code, 0);
    // The same in a limits file, and the page.
    sndpack::writeBytes(dir.at("l.txt"), Bytes{'m', 'a', 'x', '-', 's', 'e', 'a', 'm', '=', '-', '1', '2', '\n'});
    EXPECT_EQ(wveRun({"check", "--limits", "l.txt", "cut.WVE"}, dir.path).code, 2);
    EXPECT_EQ(wveRun({"report", "--loop", "--limits", "l.txt", "-o", "r.html", "cut.wav"}, dir.path).code, 2);
}
