// wve check: the figures of sound files and .WVE files, in rows and in
// JSON, the limits from options and from a file, each failure named.
#include <cmath>
#include <sys/stat.h>

#include "speechlike.h"
#include "wve_tool_run.h"

using namespace wvetest;

namespace {

void writeText(const std::string &path, const std::string &s) { sndpack::writeBytes(path, Bytes(s.begin(), s.end())); }



// The objects of check --json's array, one per line.
std::vector<std::string> objects(const std::string &out)
{
    std::vector<std::string> v;
    EXPECT_EQ(out.substr(0, 2), "[\n") << out;
    EXPECT_EQ(out.substr(out.size() - 3), "\n]\n") << out;
    size_t at = 0;
    while ((at = out.find("{\"file\"", at)) != std::string::npos) {
        const size_t end = out.find('\n', at);
        std::string o = out.substr(at, end - at);
        if (o.back() == ',')
            o.pop_back();
        v.push_back(o);
        at = end;
    }
    return v;
}

std::vector<float> sine(double hz, double peak, size_t n, double phase = 0, double rate = 8000)
{
    std::vector<float> v(n);
    for (size_t i = 0; i < n; i++)
        v[i] = (float)(peak * std::sin(2 * M_PI * hz * (double)i / rate + phase));
    return v;
}

// The figures of known signals: a sine's level and RMS, a quarter-rate
// sine whose samples miss its peak, a short file (no loudness) and
// digital silence (no level), in the order of the inputs.
TEST(Check, FiguresOfKnownSignals)
{
    TempDir dir;
    sndpack::writeBytes(dir.at("sine.wav"), wav16(44100, sine(1000, 0.1, 44100 * 2, 0, 44100)));
    sndpack::writeBytes(dir.at("quarter.wav"), wav16(8000, sine(2000, 0.9, 8000, M_PI / 4)));
    sndpack::writeBytes(dir.at("short.wav"), wav16(8000, sine(500, 0.5, 2400)));
    sndpack::writeBytes(dir.at("zero.wav"), wav16(8000, std::vector<float>(8000, 0.0f)));
    Result r = wveRun({"check", "--json", "--no-defaults", "sine.wav", "quarter.wav", "short.wav", "zero.wav"}, dir.path);
    ASSERT_EQ(r.code, 0) << r.err;
    const std::vector<std::string> o = objects(r.out);
    ASSERT_EQ(o.size(), 4u) << r.out;
    for (const char *key : {"file", "seconds", "active_level_db", "activity", "rms_db", "peak_db", "true_peak_db", "lufs",
                            "dc", "clipped", "lead_seconds", "trail_seconds", "bytes", "pass", "problems"})
        EXPECT_NE(field(o[0], key), "") << key;
    EXPECT_EQ(field(o[0], "file"), "\"sine.wav\"");
    EXPECT_NEAR(num(o[0], "seconds"), 2, 0.01);
    EXPECT_NEAR(num(o[0], "active_level_db"), -23.01, 0.2);   // 0.1 of a -3.01 dB sine
    EXPECT_NEAR(num(o[0], "rms_db"), -23.01, 0.1);
    EXPECT_NEAR(num(o[0], "activity"), 1, 0.03);
    EXPECT_NEAR(num(o[0], "lufs"), -23, 1.5);
    EXPECT_EQ(field(o[0], "pass"), "true");
    EXPECT_EQ(field(o[0], "problems"), "[]");
    EXPECT_NEAR(num(o[1], "peak_db"), 20 * std::log10(0.9 * std::sqrt(0.5)), 0.1);
    EXPECT_NEAR(num(o[1], "true_peak_db"), 20 * std::log10(0.9), 0.3);
    EXPECT_EQ(field(o[2], "lufs"), "null");   // 0.3 s
    EXPECT_NE(field(o[2], "active_level_db"), "null");
    for (const char *key : {"active_level_db", "activity", "rms_db", "peak_db", "true_peak_db", "lufs", "lead_seconds"})
        EXPECT_EQ(field(o[3], key), "null") << key;
    EXPECT_EQ(field(o[3], "clipped"), "0");
    EXPECT_EQ(field(o[3], "bytes"), "8224");   // what convert makes: 32 + 8192
    EXPECT_EQ(r.out.find("-0.00"), std::string::npos) << r.out;
}

// A .WVE file is measured on its decoded sound and gives its source's
// figures; its header is checked as info checks it.
TEST(Check, WveMatchesItsSource)
{
    TempDir dir;
    std::vector<float> v(8000, 0.0f);
    const std::vector<float> s = speechlike::make(22050, 3, 0.4, 2);
    v.insert(v.end(), s.begin(), s.end());
    sndpack::writeBytes(dir.at("p.wav"), wav16(22050, v));
    ASSERT_EQ(wveRun({"convert", "-q", "p.wav"}, dir.path).code, 0);
    Result r = wveRun({"check", "--json", "p.wav", "p.WVE", "p.wav"}, dir.path);
    ASSERT_EQ(r.code, 0) << r.err;
    const std::vector<std::string> o = objects(r.out);
    ASSERT_EQ(o.size(), 3u);
    EXPECT_EQ(o[2], o[0]);   // the same file measured again in the run: the same figures
    for (const char *key : {"active_level_db", "rms_db", "peak_db", "true_peak_db", "lufs"})
        EXPECT_NEAR(num(o[0], key), num(o[1], key), 0.5) << key;
    EXPECT_NEAR(num(o[0], "lead_seconds"), num(o[1], "lead_seconds"), 0.02);
    EXPECT_EQ(field(o[0], "bytes"), field(o[1], "bytes"));
    EXPECT_EQ(field(o[1], "wve"), "true");
    EXPECT_EQ(field(o[1], "repeats"), "1");
    const std::string w = sndpack::slurp(dir.at("p.WVE"));
    sndpack::writeBytes(dir.at("cut.WVE"), Bytes(w.begin(), w.begin() + 5000));
    r = wveRun({"check", "cut.WVE"}, dir.path);
    EXPECT_EQ(r.code, 2);
    EXPECT_NE(r.out.find("FAIL  cut.WVE"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("problem: truncated: 4968 sample bytes"), std::string::npos) << r.out;
}

// A quiet prompt's .WVE file: its idle bytes, which decode to +16 of
// 32768 and not to 0, are silence as its source's zeros are.
TEST(Check, QuietWveFindsTheSilenceOfItsSource)
{
    TempDir dir;
    std::vector<float> v(4800, 0.0f);
    const std::vector<float> s = speechlike::make(8000, 2, 0.025, 3);
    v.insert(v.end(), s.begin(), s.end());
    v.insert(v.end(), 4800, 0.0f);
    sndpack::writeBytes(dir.at("q.wav"), wav16(8000, v));
    ASSERT_EQ(wveRun({"convert", "-q", "q.wav"}, dir.path).code, 0);
    Result r = wveRun({"check", "--json", "q.wav", "q.WVE"}, dir.path);
    ASSERT_EQ(r.code, 0) << r.err;
    const std::vector<std::string> o = objects(r.out);
    ASSERT_EQ(o.size(), 2u);
    EXPECT_LT(num(o[0], "active_level_db"), -40);
    EXPECT_NEAR(num(o[0], "lead_seconds"), 0.6, 0.02);
    EXPECT_NEAR(num(o[1], "lead_seconds"), num(o[0], "lead_seconds"), 0.02);
    // The .WVE file's trail holds its fill up to the declared count too.
    const double fill = num(o[1], "seconds") - num(o[0], "seconds");
    EXPECT_NEAR(num(o[1], "trail_seconds") - fill, num(o[0], "trail_seconds"), 0.02);
}

// Each limit, passed and broken, by option and from a file; every
// broken one named; exit 2 when some file fails.
TEST(Check, Limits)
{
    TempDir dir;
    std::vector<float> v(4000, 0.0f);   // 0.5 s before the speech
    const std::vector<float> s = speechlike::make(8000, 2, 0.5, 4);
    v.insert(v.end(), s.begin(), s.end());
    v.insert(v.end(), 8000, 0.0f);      // 1 s after
    sndpack::writeBytes(dir.at("p.wav"), wav16(8000, v));
    Result r = wveRun({"check", "--json", "p.wav"}, dir.path);
    ASSERT_EQ(r.code, 0);
    const std::string o = objects(r.out).at(0);
    const double level = num(o, "active_level_db"), tp = num(o, "true_peak_db"), secs = num(o, "seconds");
    const long bytes = std::stol(field(o, "bytes"));
    auto str = [](double x) { return std::to_string(x); };
    struct Case {
        std::string key;
        std::string pass, fail;
    };
    for (const Case &c : {Case{"max-seconds", str(secs + 0.1), str(secs - 0.1)},
                          Case{"max-bytes", std::to_string(bytes), std::to_string(bytes - 1)},
                          Case{"min-level", str(level - 1), str(level + 1)},
                          Case{"max-level", str(level + 1), str(level - 1)},
                          Case{"max-peak", str(tp + 0.5), str(tp - 0.5)},
                          Case{"max-lead", "0.6", "0.4"}, Case{"max-trail", "1.1", "0.9"}}) {
        r = wveRun({"check", "--" + c.key, c.pass, "p.wav"}, dir.path);
        EXPECT_EQ(r.code, 0) << c.key << "\n" << r.out;
        r = wveRun({"check", "p.wav", "--" + c.key + "=" + c.fail}, dir.path);
        EXPECT_EQ(r.code, 2) << c.key;
        EXPECT_NE(r.out.find("problem: " + c.key + ": "), std::string::npos) << r.out;
        writeText(dir.at("site.conf"), "# the site's rules\n\n" + c.key + " = " + c.fail + "   # too tight\n");
        r = wveRun({"check", "--json", "--limits", "site.conf", "p.wav"}, dir.path);
        EXPECT_EQ(r.code, 2) << c.key;
        EXPECT_EQ(field(objects(r.out).at(0), "pass"), "false");
        EXPECT_NE(r.out.find("\"problems\":[\"" + c.key + ": "), std::string::npos) << r.out;
        // The command line comes first.
        r = wveRun({"check", "--limits", "site.conf", "--" + c.key, c.pass, "p.wav"}, dir.path);
        EXPECT_EQ(r.code, 0) << c.key << "\n" << r.out;
    }
    // Several broken at once, each named.
    r = wveRun({"check", "p.wav", "--max-lead", "0.1", "--max-trail", "0.1", "--min-level", "-3"}, dir.path);
    EXPECT_EQ(r.code, 2);
    for (const char *k : {"max-lead", "max-trail", "min-level"})
        EXPECT_NE(r.out.find(std::string("problem: ") + k), std::string::npos) << r.out;
}

// Limits that are not limits: usage errors naming the option or the line.
TEST(Check, BadLimits)
{
    TempDir dir;
    sndpack::writeBytes(dir.at("a.wav"), wav16(8000, sine(500, 0.5, 8000)));
    struct Case {
        std::string file;      // a limits file's text; "" for none
        std::vector<std::string> args;
        std::string message;
    };
    for (const Case &c : {Case{"max-seconds = 3\nmax-foo = 1\n", {}, "site.conf:2: unknown limit 'max-foo'"},
                          Case{"min-level = loud\n", {}, "site.conf:1: min-level takes a number of dB"},
                          Case{"max-bytes 100\n", {}, "site.conf:1: not a 'key = value' line"},
                          Case{"", {"--max-bytes", "1.5"}, "max-bytes takes a whole number"},
                          Case{"", {"--max-lead", "-1"}, "max-lead takes a number of seconds"},
                          Case{"", {"--limits", "missing.conf"}, "missing.conf: No such file"}}) {
        std::vector<std::string> args = {"check", "a.wav"};
        if (!c.file.empty()) {
            writeText(dir.at("site.conf"), c.file);
            args.insert(args.end(), {"--limits", "site.conf"});
        }
        args.insert(args.end(), c.args.begin(), c.args.end());
        Result r = wveRun(args, dir.path);
        EXPECT_EQ(r.code, 1) << c.message;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        EXPECT_EQ(r.out, "");
    }
}

// A file that cannot be read: reported, a row of its own, exit 2; a name
// that is not UTF-8 shown in JSON as info shows it.
TEST(Check, UnreadableAndOddNames)
{
    TempDir dir;
    sndpack::writeBytes(dir.at("junk.wav"), Bytes(100, 'x'));
    sndpack::writeBytes(dir.at("caf\xE9.wav"), wav16(8000, sine(500, 0.5, 8000)));
    Result r = wveRun({"check", "--json", "--no-defaults", "missing.wav", "junk.wav", "caf\xE9.wav"}, dir.path);
    EXPECT_EQ(r.code, 2);
    EXPECT_NE(r.err.find("wve: missing.wav: cannot be read: No such file"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("wve: junk.wav: not a sound file"), std::string::npos) << r.err;
    const std::vector<std::string> o = objects(r.out);
    ASSERT_EQ(o.size(), 3u) << r.out;
    // A file that cannot be read has no figures: its name, verdict and problems.
    EXPECT_EQ(o[0], "{\"file\":\"missing.wav\",\"pass\":false,\"problems\":[\"cannot be read: No such file or directory\"]}");
    EXPECT_EQ(field(o[2], "file"), "\"caf\xEF\xBF\xBD.wav\"");
    EXPECT_EQ(field(o[2], "pass"), "true");
}

}  // namespace
