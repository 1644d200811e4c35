// check's limits on the length, the ends, clipping, DC, noise, the band
// and the names: each by option and by limits file, on the side of its
// figure that breaks it and on the side that keeps it; the band edge of a
// source decimated without an anti-alias filter against the same source
// through the tool's resampler; the names' length and characters.
#include <cmath>
#include <cstring>
#include <map>
#include <random>
#include <sstream>

#include "speechlike.h"
#include "wve_tool_run.h"

using namespace wvetest;

namespace {

void writeText(const std::string &path, const std::string &s) { sndpack::writeBytes(path, Bytes(s.begin(), s.end())); }



// The problems of each file in check's text rows, by the file's name.
std::map<std::string, std::vector<std::string>> problems(const std::string &out)
{
    std::map<std::string, std::vector<std::string>> m;
    std::istringstream rows(out);
    std::string line, file;
    std::getline(rows, line);   // the heading
    while (std::getline(rows, line)) {
        const std::string mark = "    problem: ";
        if (line.rfind(mark, 0) == 0) {
            m[file].push_back(line.substr(mark.size()));
            continue;
        }
        const size_t v = line.find("  pass  ") != std::string::npos ? line.find("  pass  ") : line.find("  FAIL  ");
        file = v == std::string::npos ? "?" : line.substr(v + 8);
        m[file];
    }
    return m;
}

// The problem of a file that names limit ("" when none does).
std::string problemOf(const std::vector<std::string> &p, const std::string &limit)
{
    for (auto &s : p)
        if (s.rfind(limit + ": ", 0) == 0)
            return s;
    return "";
}

// A 32-bit float WAV, which may hold samples beyond full scale.
Bytes wavFloat(uint32_t rate, const std::vector<float> &v)
{
    Bytes d;
    for (float x : v) {
        uint32_t u;
        std::memcpy(&u, &x, 4);
        sndpack::put32(d, u);
    }
    Bytes b = wavFile(rate, 32, d);
    b[20] = 3;   // WAVE_FORMAT_IEEE_FLOAT
    return b;
}

// Speech with 0.3 s of noise before it and 0.4 s after, white noise at
// -50 dBFS under all of it and a DC offset of -0.01: every figure the
// limits judge is there, away from its edge cases.
std::vector<float> noisySpeech()
{
    std::vector<float> v(2400, 0.0f);
    const std::vector<float> s = speechlike::make(8000, 1.6, 0.5, 3);
    v.insert(v.end(), s.begin(), s.end());
    v.resize(v.size() + 3200, 0.0f);
    std::mt19937 g(5);
    std::normal_distribution<double> d(0, std::pow(10, -50 / 20.0));
    for (float &x : v)
        x = (float)(x + d(g) - 0.01);
    return v;
}

// Each key on either side of its figure, by option and from a limits file:
// beyond it the file fails with the limit named; within it no problem
// names the limit. A key judged by its size judges a negative DC by its
// size too.
TEST(Keys, EachKeyByOptionAndByFile)
{
    TempDir dir;
    sndpack::writeBytes(dir.at("p.wav"), wav16(8000, noisySpeech()));
    std::vector<float> spikes = speechlike::make(8000, 1.5, 0.5, 4);
    for (size_t at : {2000, 5000, 9000})   // single samples beyond full scale: clipped, no flattened peak
        spikes[at] = spikes[at] < 0 ? -1.3f : 1.3f;
    sndpack::writeBytes(dir.at("c.wav"), wavFloat(8000, spikes));

    Result r = wveRun({"check", "--json", "p.wav", "c.wav"}, dir.path);
    const std::string p = r.out.substr(0, r.out.find("\"c.wav\"")), c = r.out.substr(r.out.find("\"c.wav\""));
    EXPECT_EQ(field(c, "clipped"), "3") << c;
    EXPECT_EQ(field(c, "flat_peaks"), "0") << c;
    EXPECT_NEAR(num(p, "dc"), -0.01, 0.0002);
    EXPECT_NEAR(num(p, "lead_seconds"), 0.3, 0.05);

    struct Case {
        const char *key, *file, *figure;
        bool isMax;     // the figure at most the limit
        double step;    // beyond the figure's printed decimals
    };
    for (const Case &k : {Case{"min-seconds", "p.wav", "seconds", false, 0.01},
                          Case{"min-lead", "p.wav", "lead_seconds", false, 0.01},
                          Case{"min-trail", "p.wav", "trail_seconds", false, 0.01},
                          Case{"max-clipped", "c.wav", "clipped", true, 1},
                          Case{"max-dc", "p.wav", "dc", true, 0.0005},
                          Case{"max-noise", "p.wav", "noise_db", true, 0.05},
                          Case{"min-snr", "p.wav", "snr_db", false, 0.05},
                          Case{"max-band-edge", "p.wav", "band_edge_db", true, 0.05},
                          Case{"max-rumble", "p.wav", "rumble_db", true, 0.05}}) {
        SCOPED_TRACE(k.key);
        double fig = num(std::string(k.file) == "c.wav" ? c : p, k.figure);
        if (std::string(k.figure) == "dc")
            fig = std::fabs(fig);
        const double breaks = k.isMax ? fig - k.step : fig + k.step, keeps = k.isMax ? fig + k.step : fig - k.step;
        std::ostringstream b, kp;
        b.precision(10);
        kp.precision(10);
        b << breaks;
        kp << keeps;
        r = wveRun({"check", std::string("--") + k.key, b.str(), k.file}, dir.path);
        EXPECT_EQ(r.code, 2) << r.out << r.err;
        const std::string named = problemOf(problems(r.out)[k.file], k.key);
        EXPECT_NE(named, "") << r.out;
        r = wveRun({"check", std::string("--") + k.key, kp.str(), k.file}, dir.path);
        EXPECT_EQ(problemOf(problems(r.out)[k.file], k.key), "") << r.out;
        writeText(dir.at("k.conf"), std::string(k.key) + " = " + b.str() + "\n");
        r = wveRun({"check", "--limits", "k.conf", k.file}, dir.path);
        EXPECT_EQ(r.code, 2) << r.out << r.err;
        EXPECT_EQ(problemOf(problems(r.out)[k.file], k.key), named) << r.out;
        // The JSON names it as the text does.
        r = wveRun({"check", "--json", "--limits", "k.conf", k.file}, dir.path);
        EXPECT_NE(r.out.find("\"" + named + "\""), std::string::npos) << r.out;
    }
}

// Digital silence: no SNR breaks min-snr; the band figures are null, and
// no limit on them, on the noise or on the ends is broken. A number out of
// range or not a set is a usage error naming the option or the line.
TEST(Keys, SilenceAndBadValues)
{
    TempDir dir;
    sndpack::writeBytes(dir.at("zero.wav"), wav16(8000, std::vector<float>(8000, 0.0f)));
    Result r = wveRun({"check", "--min-snr", "10", "--max-band-edge", "-200", "--max-rumble", "-200", "--max-noise",
                       "-200", "--min-lead", "5", "--min-trail", "5", "--no-defaults", "zero.wav"},
                      dir.path);
    EXPECT_EQ(r.code, 2) << r.err;
    EXPECT_EQ(problems(r.out)["zero.wav"], std::vector<std::string>{"min-snr: no SNR (digital silence)"}) << r.out;
    r = wveRun({"check", "--json", "zero.wav"}, dir.path);
    EXPECT_EQ(field(r.out, "band_edge_db"), "null") << r.out;
    EXPECT_EQ(field(r.out, "rumble_db"), "null") << r.out;

    struct Case {
        const char *key, *value, *message;
    };
    for (const Case &c : {Case{"max-dc", "1.5", "takes a fraction of full scale from 0 to 1, not '1.5'"},
                          Case{"max-clipped", "-1", "takes a whole number of samples, not '-1'"},
                          Case{"max-name-length", "3.5", "takes a whole number of characters, not '3.5'"},
                          Case{"min-snr", "x", "takes a number of dB from -200 to 200, not 'x'"},
                          Case{"name-chars", "Z-A", "takes a set of characters such as A-Z0-9_-, or dos, not 'Z-A'"},
                          Case{"name-chars", "", "takes a set of characters such as A-Z0-9_-, or dos, not ''"}}) {
        r = wveRun({"check", std::string("--") + c.key, c.value, "zero.wav"}, dir.path);
        EXPECT_EQ(r.code, 1);
        EXPECT_EQ(r.err, std::string("wve: --") + c.key + " " + c.message + "\nTry 'wve check --help'.\n");
        writeText(dir.at("k.conf"), "\n" + std::string(c.key) + " = " + c.value + "\n");
        r = wveRun({"check", "--limits", "k.conf", "zero.wav"}, dir.path);
        EXPECT_EQ(r.code, 1);
        EXPECT_NE(r.err.find(std::string("k.conf:2: ") + c.key + " " + c.message), std::string::npos) << r.err;
    }
}

// The samples of a 16-bit WAV that espeak-ng wrote (after its 44-byte header).
std::vector<float> samplesOf(const std::string &path)
{
    const std::string b = sndpack::slurp(path);
    std::vector<float> v;
    for (size_t i = 44; i + 1 < b.size(); i += 2)
        v.push_back((float)(int16_t)((uint8_t)b[i] | (uint8_t)b[i + 1] << 8) / 32768.0f);
    return v;
}

// Sibilant speech at 22050 Hz taken to 8000 Hz by keeping the sample
// nearest before each output sample, without an anti-alias filter: its
// hiss folds into the band's top, which max-band-edge flags; the same
// source through the tool's resampler, and the .WVE file convert makes of
// it, it does not. A 50 Hz hum under the speech breaks max-rumble, which
// the speech alone keeps.
TEST(Keys, BandEdgeOfNaiveDecimationAndRumbleOfHum)
{
    NEED_TOOL("espeak-ng");
    TempDir dir;
    ASSERT_EQ(shell("espeak-ng -v en+f3 -w s.wav 'Sissy sees the sea. She sells seashells, so says Susan. "
                    "Six sick sheep sit still.'",
                    dir.path),
              0);
    const std::vector<float> s = samplesOf(dir.at("s.wav"));
    ASSERT_GT(s.size(), 22050u);
    std::vector<float> naive, hum(s);
    for (size_t i = 0; i * 22050 / 8000 < s.size(); i++)
        naive.push_back(s[i * 22050 / 8000]);
    for (size_t i = 0; i < hum.size(); i++)
        hum[i] += (float)(0.1 * std::sin(2 * M_PI * 50 * (double)i / 22050));
    sndpack::writeBytes(dir.at("naive.wav"), wav16(8000, naive));
    sndpack::writeBytes(dir.at("hum.wav"), wav16(22050, hum));
    ASSERT_EQ(wveRun({"convert", "-o", "s.WVE", "s.wav"}, dir.path).code, 0);

    Result r = wveRun({"check", "--json", "s.wav", "naive.wav", "s.WVE", "hum.wav"}, dir.path);
    std::vector<std::string> o;
    for (size_t at = r.out.find("{\"file\""); at != std::string::npos; at = r.out.find("{\"file\"", at + 1))
        o.push_back(r.out.substr(at, r.out.find("]}", at) + 2 - at));
    ASSERT_EQ(o.size(), 4u) << r.out;
    EXPECT_GT(num(o[1], "band_edge_db"), num(o[0], "band_edge_db") + 3) << r.out;
    EXPECT_NEAR(num(o[2], "band_edge_db"), num(o[0], "band_edge_db"), 0.5) << r.out;
    EXPECT_GT(num(o[3], "rumble_db"), num(o[0], "rumble_db") + 10) << r.out;

    r = wveRun({"check", "--max-band-edge", "-12.5", "--max-rumble", "-8", "s.wav", "naive.wav", "s.WVE", "hum.wav"},
               dir.path);
    EXPECT_EQ(r.code, 2);
    auto p = problems(r.out);
    EXPECT_EQ(problemOf(p["s.wav"], "max-band-edge"), "") << r.out;
    EXPECT_EQ(problemOf(p["s.WVE"], "max-band-edge"), "") << r.out;
    EXPECT_EQ(problemOf(p["naive.wav"], "max-band-edge").rfind("max-band-edge: the energy from 3400 Hz up, ", 0), 0u)
        << r.out;
    EXPECT_EQ(problemOf(p["s.wav"], "max-rumble"), "") << r.out;
    EXPECT_EQ(problemOf(p["hum.wav"], "max-rumble").rfind("max-rumble: the energy below 200 Hz, ", 0), 0u) << r.out;
}

// The names: their length in characters (a UTF-8 sequence counts one),
// the characters of a set (the dot before the extension the name's own),
// and 8.3 names in capitals; the directories on the way are not judged,
// nor standard input, which has no name.
TEST(Keys, Names)
{
    TempDir dir;
    sndpack::writeBytes(dir.at("t.wav"), wavFile(8000, 16, sine16(8000, 1000, 0.3, 8000)));
    ASSERT_EQ(wveRun({"convert", "-o", "base.WVE", "t.wav"}, dir.path).code, 0);
    dir.mkdir("sub dir");
    const std::string base = sndpack::slurp(dir.at("base.WVE"));
    struct Case {
        std::string limit, value, file;
        std::string problem;   // "" for none
    };
    const std::string n33 = "ABCDEFGHIJKLMNOPQRSTUVWXYZ012.WVE", n32 = "ABCDEFGHIJKLMNOPQRSTUVWXYZ01.WVE";
    const std::string accented = "\xC3\x89" "BCDEFGHIJKLMNOPQRSTUVWXYZ01.WVE";   // 32 characters, 33 bytes
    for (const Case &c : {
             Case{"max-name-length", "32", n33, "the name '" + n33 + "' has 33 characters, more than 32"},
             Case{"max-name-length", "32", n32, ""},
             Case{"max-name-length", "32", accented, ""},
             Case{"max-name-length", "5", "sub dir/A.WVE", ""},
             Case{"name-chars", "dos", "Welcome Menu.WVE",
                  "the name 'Welcome Menu.WVE' is not an 8.3 name in capitals: its name before the dot has 12 "
                  "characters, not 1 to 8"},
             Case{"name-chars", "dos", "Welcome.WVE",
                  "the name 'Welcome.WVE' is not an 8.3 name in capitals: it holds 'e', not in capitals"},
             Case{"name-chars", "dos", "MENU.WAVE",
                  "the name 'MENU.WAVE' is not an 8.3 name in capitals: its extension has 4 characters, not 1 to 3"},
             Case{"name-chars", "dos", "MAIN MNU.WVE",
                  "the name 'MAIN MNU.WVE' is not an 8.3 name in capitals: it holds ' '"},
             Case{"name-chars", "dos", "A.B.WVE",
                  "the name 'A.B.WVE' is not an 8.3 name in capitals: its extension has 5 characters, not 1 to 3"},
             Case{"name-chars", "dos", "WELCOME1.WVE", ""},
             Case{"name-chars", "dos", "M_$~1.W-V", ""},
             Case{"name-chars", "dos", "sub dir/MENU.WVE", ""},
             Case{"name-chars", "A-Z0-9_-", "MAIN_MENU-2.WVE", ""},
             Case{"name-chars", "A-Z0-9_-", "MAIN.MENU.WVE",
                  "the name 'MAIN.MENU.WVE' holds '.', which is not of A-Z0-9_-"},
             Case{"name-chars", "A-Z0-9_-", "Main.WVE", "the name 'Main.WVE' holds 'a', which is not of A-Z0-9_-"},
             Case{"name-chars", "-a-c", "ab-c", ""},
         }) {
        SCOPED_TRACE(c.file);
        sndpack::writeBytes(dir.at(c.file), Bytes(base.begin(), base.end()));
        Result r = wveRun({"check", "--" + c.limit, c.value, c.file}, dir.path);
        const std::string got = problemOf(problems(r.out)[c.file], c.limit);
        EXPECT_EQ(got, c.problem.empty() ? "" : c.limit + ": " + c.problem) << r.out;
        if (!c.problem.empty()) {
            EXPECT_EQ(r.code, 2);
            writeText(dir.at("k.conf"), c.limit + " = " + c.value + "\n");
            r = wveRun({"check", "--limits", "k.conf", c.file}, dir.path);
            EXPECT_EQ(problemOf(problems(r.out)[c.file], c.limit), got) << r.out;
        }
    }
    Result r = runIo(wveProgram(), {"check", "--no-defaults", "--name-chars", "dos", "--max-name-length", "0", "-"}, dir.path,
                     dir.at("base.WVE"));
    EXPECT_EQ(problems(r.out)["-"], std::vector<std::string>{}) << r.out;
}

}  // namespace
