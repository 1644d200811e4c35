// The safe defaults: with no limits given, check and report fail what is
// wrong on any line (clipped samples, a true peak above 0 dBFS, no
// speech, a dropout, a loop seam's click), each problem named; clean
// speech from espeak-ng passes; --no-defaults passes them all; a limit
// given for a key replaces that key's default alone. The example limits
// files of docs/limits are read without error.
#include <gtest/gtest.h>

#include <algorithm>

#include <cmath>
#include <cstring>
#include <dirent.h>
#include <string>
#include <vector>

#include "wve_tool_run.h"

using namespace wvetest;

namespace {

// The 16-bit samples of a WAV with a 44-byte header (espeak-ng's layout),
// on a scale where full scale is 1.
std::vector<float> samplesOf(const std::string &path)
{
    const std::string b = sndpack::slurp(path);
    std::vector<float> v;
    for (size_t i = 44; i + 1 < b.size(); i += 2)
        v.push_back((float)((int16_t)((uint8_t)b[i] | (uint8_t)b[i + 1] << 8) / 32768.0));
    return v;
}

// A 32-bit float WAV, which holds samples beyond full scale as they are.
Bytes floatWav(uint32_t rate, const std::vector<float> &v)
{
    Bytes d;
    for (float x : v) {
        uint32_t u;
        std::memcpy(&u, &x, 4);
        sndpack::put32(d, u);
    }
    Bytes f = wavFile(rate, 32, d);
    f[20] = 3;   // IEEE float
    return f;
}

std::vector<float> scaled(std::vector<float> v, double db)
{
    const double g = std::pow(10.0, db / 20);
    for (float &x : v)
        x = (float)(x * g);
    return v;
}

// The files the defaults fail, each beside the clean prompt it is made
// from, in a folder of their own.
struct Prompts {
    TempDir dir;
    uint32_t rate = 22050;   // espeak-ng's
    std::vector<float> speech;

    Prompts()
    {
        if (shell("espeak-ng -w clean.wav 'Thank you for calling. Please hold while we connect your call.'",
                  dir.path) != 0)
            return;
        speech = samplesOf(dir.at("clean.wav"));
        // Samples beyond full scale, none of them in a flattened peak: a
        // float source 6 dB too hot.
        sndpack::writeBytes(dir.at("hot.wav"), floatWav(rate, scaled(speech, 6)));
        // A true peak of +0.8 dBFS between samples of -1.4 dBFS: a 2000 Hz
        // tone sampled 45 degrees off its crests, between two silences.
        std::vector<float> tp(2000, 0.0f);
        for (int i = 0; i < 8000; i++)
            tp.push_back((float)(1.1 * std::sin(M_PI / 2 * i + M_PI / 4)));
        tp.resize(tp.size() + 2000, 0.0f);
        sndpack::writeBytes(dir.at("over.wav"), floatWav(8000, tp));
        sndpack::writeBytes(dir.at("silent.wav"), wav16(8000, std::vector<float>(16000, 0.0f)));
        // Steady noise and nothing above it.
        std::vector<float> noise(16000);
        uint32_t s = 1;
        for (float &x : noise) {
            s = s * 1664525u + 1013904223u;
            x = (float)(((double)(s >> 8) / (1 << 24) - 0.5) * 0.02);
        }
        sndpack::writeBytes(dir.at("hiss.wav"), wav16(8000, noise));
    }
};

struct Failing {
    const char *file;
    std::vector<std::string> problems;   // the lines check prints, each up to the figures' end
};
const Failing kFailing[] = {
    // A sample beyond full scale lies above 0 dBFS too.
    {"hot.wav", {"max-peak: the true peak 5.", "max-clipped: 124 samples are clipped, more than 0 (default)"}},
    {"over.wav", {"max-peak: the true peak 0."}},
    {"silent.wav", {"min-level: no speech, digital silence (default)"}},
    {"hiss.wav", {"min-level: no speech, nothing above the noise floor (default)"}},
};

// The problem lines of one file's row.
std::vector<std::string> problemsOf(const std::string &out)
{
    std::vector<std::string> v;
    for (size_t at = 0; (at = out.find("    problem: ", at)) != std::string::npos; at++)
        v.push_back(out.substr(at + 13, out.find('\n', at) - at - 13));
    return v;
}

}  // namespace

// With no limits, each fails with its problem named, in check and in
// report; a clean prompt passes; --no-defaults passes them all, in both.
TEST(Defaults, FailWhatIsWrongOnAnyLine)
{
    NEED_TOOL("espeak-ng");
    Prompts p;
    ASSERT_FALSE(p.speech.empty());
    const Result clean = wveRun({"check", "clean.wav"}, p.dir.path);
    EXPECT_EQ(clean.code, 0) << clean.out;
    EXPECT_EQ(clean.out.find("problem"), std::string::npos) << clean.out;
    ASSERT_EQ(wveRun({"convert", "-q", "clean.wav", "-o", "CLEAN.WVE"}, p.dir.path).code, 0);
    EXPECT_EQ(wveRun({"check", "CLEAN.WVE"}, p.dir.path).code, 0);

    std::vector<std::string> all = {"clean.wav"};
    for (const Failing &f : kFailing) {
        SCOPED_TRACE(f.file);
        all.push_back(f.file);
        const Result r = wveRun({"check", f.file}, p.dir.path);
        EXPECT_EQ(r.code, 2) << r.out;
        EXPECT_NE(r.out.find("FAIL  " + std::string(f.file) + "\n"), std::string::npos) << r.out;
        // These problems and no other: the file passes the other defaults.
        const std::vector<std::string> got = problemsOf(r.out);
        ASSERT_EQ(got.size(), f.problems.size()) << r.out;
        for (size_t i = 0; i < got.size(); i++) {
            EXPECT_EQ(got[i].rfind(f.problems[i], 0), 0u) << r.out;
            EXPECT_EQ(got[i].substr(got[i].size() - 10), " (default)") << r.out;
        }
        const Result off = wveRun({"check", "--no-defaults", f.file}, p.dir.path);
        EXPECT_EQ(off.code, 0) << off.out;
        EXPECT_NE(off.out.find("pass  " + std::string(f.file)), std::string::npos) << off.out;
    }
    const Result hot = wveRun({"check", "--json", "hot.wav"}, p.dir.path);
    EXPECT_NE(hot.out.find("\"flat_peaks\":0,"), std::string::npos) << hot.out;

    std::vector<std::string> page = {"report", "-o", "r.html"};
    page.insert(page.end(), all.begin(), all.end());
    EXPECT_EQ(wveRun(page, p.dir.path).code, 2);
    const std::string html = sndpack::slurp(p.dir.at("r.html"));
    for (const Failing &f : kFailing)
        for (const std::string &want : f.problems)
            EXPECT_NE(html.find(want), std::string::npos) << want;
    page.insert(page.begin() + 1, "--no-defaults");
    EXPECT_EQ(wveRun(page, p.dir.path).code, 0);
}

// A limit given, by option or in a limits file, replaces its key's
// default and no other: min-level, given, replaces the check for speech.
TEST(Defaults, ALimitGivenReplacesItsKeysDefaultAlone)
{
    NEED_TOOL("espeak-ng");
    Prompts p;
    ASSERT_FALSE(p.speech.empty());
    sndpack::writeBytes(p.dir.at("peak.conf"), Bytes{'m', 'a', 'x', '-', 'p', 'e', 'a', 'k', '=', '1', '\n'});
    struct Case {
        std::vector<std::string> args;
        int code;
        const char *want;   // in the output, or null
    };
    const Case cases[] = {
        {{"--max-clipped", "1000", "--max-peak", "6", "hot.wav"}, 0, nullptr},
        {{"--max-peak", "1", "over.wav"}, 0, nullptr},
        {{"--limits", "peak.conf", "over.wav"}, 0, nullptr},
        {{"--max-peak", "0.5", "over.wav"}, 2, " dB is above 0.50 dB\n"},
        {{"--min-level", "-70", "hiss.wav"}, 0, nullptr},
        {{"--min-level", "-70", "silent.wav"}, 2, "min-level: no active level (digital silence)\n"},
        // Another key given keeps these defaults.
        {{"--max-seconds", "30", "over.wav"}, 2, "max-peak: the true peak 0."},
        {{"--max-peak", "6", "hot.wav"}, 2, "\n    problem: max-clipped: 124 samples are clipped, more than 0 (default)\n"},
        {{"--max-clipped", "1000", "hot.wav"}, 2, " is above 0.00 dB (default)\n"},
        {{"--max-clipped", "1000", "silent.wav"}, 2, "min-level: no speech"},
        // --no-defaults keeps the limits given.
        {{"--no-defaults", "--max-peak", "0", "over.wav"}, 2, " dB is above 0.00 dB\n"},
    };
    for (const Case &c : cases) {
        std::vector<std::string> args = {"check"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        SCOPED_TRACE(args[1] + " " + args[2] + " " + args.back());
        const Result r = wveRun(args, p.dir.path);
        EXPECT_EQ(r.code, c.code) << r.out << r.err;
        if (c.want) {
            EXPECT_NE(r.out.find(c.want), std::string::npos) << r.out;
        }
    }
    // A given limit's problem does not say it is a default.
    const Result given = wveRun({"check", "--max-clipped", "3", "--max-peak", "6", "hot.wav"}, p.dir.path);
    EXPECT_EQ(given.code, 2);
    EXPECT_NE(given.out.find("problem: max-clipped: 124 samples are clipped, more than 3\n"), std::string::npos)
        << given.out;
}

// The help lists each default with its value, and says how to turn them
// off; report takes --no-defaults too.
TEST(Defaults, ListedInTheHelp)
{
    TempDir dir;
    const Result check = wveRun({"check", "--help"}, dir.path);
    ASSERT_EQ(check.code, 0);
    for (const char *line : {"\n  --no-defaults  ", "\nDefaults (", "\n  max-clipped 0  ", "\n  max-peak 0  ",
                             "\n  min-level  "})
        EXPECT_NE(check.out.find(line), std::string::npos) << line << "\n" << check.out;
    const Result report = wveRun({"report", "--help"}, dir.path);
    EXPECT_NE(report.out.find("--no-defaults"), std::string::npos) << report.out;
}

// A dropout: 250 ms of digital silence cut into the loudest part of the
// prompt fails by default (max-dropout 100 ms).
TEST(Defaults, ADropoutFails)
{
    NEED_TOOL("espeak-ng");
    Prompts p;
    ASSERT_FALSE(p.speech.empty());
    std::vector<float> v = p.speech;
    // Into the loudest part: where the speech is loudest on both sides of
    // the gap (the quieter of the 20 ms before it and the 20 ms after it),
    // so the sound stops and starts again abruptly rather than running
    // into one of the sentence's own pauses.
    size_t loudest = 0;
    double best = 0;
    const size_t cut = p.rate / 4, edge = p.rate / 50, step = p.rate / 200;
    auto energy = [&](size_t from) {
        double e = 0;
        for (size_t k = from; k < from + edge; k++)
            e += (double)v[k] * v[k];
        return e;
    };
    for (size_t i = edge; i + cut + edge < v.size(); i += step) {
        const double e = std::min(energy(i - edge), energy(i + cut));
        if (e > best)
            best = e, loudest = i;
    }
    std::fill(v.begin() + (long)loudest, v.begin() + (long)(loudest + cut), 0.0f);
    sndpack::writeBytes(p.dir.at("gap.wav"), wav16(p.rate, v));
    const Result r = wveRun({"check", "gap.wav"}, p.dir.path);
    EXPECT_EQ(r.code, 2) << r.out;
    EXPECT_NE(r.out.find("problem: max-dropout: "), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("(default)"), std::string::npos) << r.out;
    EXPECT_EQ(wveRun({"check", "--no-defaults", "gap.wav"}, p.dir.path).code, 0);
    EXPECT_EQ(wveRun({"check", "--max-dropout", "300", "gap.wav"}, p.dir.path).code, 0);
}

// A loop seam: a prompt cut in the middle of a word and played with
// repeats clicks where its end meets its start, and fails by default;
// the whole prompt, whose ends decay, does not.
TEST(Defaults, AClickingLoopFails)
{
    NEED_TOOL("espeak-ng");
    Prompts p;
    ASSERT_FALSE(p.speech.empty());
    // The loudest sample of the first half: the end of the cut prompt.
    size_t at = 0;
    for (size_t i = 0; i < p.speech.size() / 2; i++)
        if (std::fabs(p.speech[i]) > std::fabs(p.speech[at]))
            at = i;
    sndpack::writeBytes(p.dir.at("cut.wav"), wav16(p.rate, std::vector<float>(p.speech.begin(), p.speech.begin() + (long)at + 1)));
    ASSERT_EQ(wveRun({"convert", "-q", "-r", "3", "cut.wav", "-o", "CUT.WVE"}, p.dir.path).code, 0);
    ASSERT_EQ(wveRun({"convert", "-q", "-r", "3", "clean.wav", "-o", "LOOP.WVE"}, p.dir.path).code, 0);
    const Result r = wveRun({"check", "CUT.WVE", "LOOP.WVE"}, p.dir.path);
    EXPECT_EQ(r.code, 2) << r.out;
    EXPECT_NE(r.out.find("FAIL  CUT.WVE\n    problem: max-seam: "), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("pass  LOOP.WVE"), std::string::npos) << r.out;
    // Played once, the cut prompt has no seam.
    ASSERT_EQ(wveRun({"convert", "-q", "cut.wav", "-o", "ONCE.WVE"}, p.dir.path).code, 0);
    EXPECT_EQ(wveRun({"check", "ONCE.WVE"}, p.dir.path).code, 0);
    EXPECT_EQ(wveRun({"check", "--no-defaults", "CUT.WVE"}, p.dir.path).code, 0);
}

// Each example limits file is read without error, and a clean prompt
// measured against it gives a verdict rather than a usage error.
TEST(Defaults, ExampleLimitsFilesAreRead)
{
    NEED_TOOL("espeak-ng");
    Prompts p;
    ASSERT_FALSE(p.speech.empty());
    const std::string folder = KELP_SOURCE_DIR "/docs/limits";
    std::vector<std::string> files;
    if (DIR *d = opendir(folder.c_str())) {
        while (struct dirent *e = readdir(d)) {
            const std::string n = e->d_name;
            if (n.size() > 5 && n.compare(n.size() - 5, 5, ".conf") == 0)
                files.push_back(n);
        }
        closedir(d);
    }
    ASSERT_GE(files.size(), 3u);
    for (const std::string &f : files) {
        SCOPED_TRACE(f);
        const Result r = wveRun({"check", "--limits", folder + "/" + f, "clean.wav"}, p.dir.path);
        EXPECT_NE(r.code, 1) << r.err;
        EXPECT_EQ(r.err, "");
    }
}
