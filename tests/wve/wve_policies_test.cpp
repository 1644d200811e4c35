// The tool's shared policies: the one number parser (in process and as
// each option uses it), and the verdict's data as the report's page marks
// the failing figures.
#include <cmath>

#include "wve_tool_run.h"

#ifdef WVE_POLICIES
#include "measure.h"
#include "numbers.h"
#include "prompt_limits.h"
#include "prompt_set.h"
#endif

using namespace wvetest;

namespace {

// Reads file bytes as text, so that the page test can search them with find; it stands outside the
// #ifdef since that test runs the program and needs no policy headers.
std::string str(const Bytes &b) { return std::string(b.begin(), b.end()); }

void writeText(const std::string &path, const std::string &s) { sndpack::writeBytes(path, Bytes(s.begin(), s.end())); }

#ifdef WVE_POLICIES
using namespace wvetool;

// Decimal numbers: the forms taken, the forms refused (blanks, hexadecimal,
// infinity, NaN, a bare point or exponent), the ends of the range and
// just beyond them, and the words of the error.
TEST(Numbers, DecimalBoundsAndForms)
{
    // The first field is the phrase the error puts after "takes", and the two numbers are the ends
    // of the range, both of which are taken: 200 passes, 200.0000001 does not.
    const NumberRule dB = {"a number of dB", -200, 200};
    struct Case {
        const char *in;
        bool ok;
        double v;
    };
    // The two numbers too extreme for a double are told apart: 1e-400 underflows to 0, which is in
    // the range and taken, while 1e999 overflows and is refused. For "-0" the comparison below
    // holds with either sign of zero.
    for (const Case &c : {Case{"-200", true, -200}, Case{"200", true, 200}, Case{"+200", true, 200},
                          Case{"200.0000001", false, 0}, Case{"-200.0000001", false, 0}, Case{"0", true, 0},
                          Case{"-0", true, 0}, Case{".5", true, 0.5}, Case{"5.", true, 5}, Case{"-1.5e1", true, -15},
                          Case{"2E2", true, 200}, Case{"1e-400", true, 0}, Case{"1e999", false, 0},
                          Case{"", false, 0}, Case{".", false, 0}, Case{"-", false, 0}, Case{"e3", false, 0},
                          Case{"1e", false, 0}, Case{"1e+", false, 0}, Case{"0x10", false, 0},
                          Case{" 1", false, 0}, Case{"1 ", false, 0}, Case{"inf", false, 0}, Case{"nan", false, 0},
                          Case{"1,5", false, 0}, Case{"--1", false, 0}}) {
        // 12345 lies outside the range, so no accepted text can give it: if it is still there
        // after a refusal, the parser wrote nothing.
        double v = 12345;
        std::string err;
        EXPECT_EQ(parseDecimal("--gain", c.in, dB, v, err), c.ok) << "'" << c.in << "'";
        if (c.ok) {
            EXPECT_EQ(v, c.v) << c.in;
            EXPECT_EQ(err, "") << c.in;
        } else {
            EXPECT_EQ(v, 12345) << c.in;   // left as it was
            EXPECT_EQ(err, std::string("--gain takes a number of dB from -200 to 200, not '") + c.in + "'");
        }
    }
    double v = 0;
    std::string err;
    // The unit goes right after the upper end as it is, so " Hz" has to bring its own blank.
    EXPECT_FALSE(parseDecimal("--highpass", "0.5", {"a frequency", 1, 3000, " Hz"}, v, err));
    EXPECT_EQ(err, "--highpass takes a frequency from 1 to 3000 Hz, not '0.5'");
    // The false at the end leaves the range out of the message, but the range still counts: -0.001
    // is below 0 and refused. HUGE_VAL leaves the upper side open. The name is printed as it was
    // given, here without dashes.
    EXPECT_FALSE(parseDecimal("max-lead", "-0.001", {"a number of seconds", 0, HUGE_VAL, "", false}, v, err));
    EXPECT_EQ(err, "max-lead takes a number of seconds, not '-0.001'");
}

// Whole numbers: digits alone, leading zeros of any length, the ends of
// the range, and counts far past the largest 64-bit number refused
// rather than wrapped.
TEST(Numbers, WholeBoundsAndForms)
{
    struct Case {
        // Both ends are taken, and each case has its own, as whether a number fits depends on
        // them: "10" is refused only because its range stops at 9.
        uint64_t lo, hi;
        const char *in;
        bool ok;
        uint64_t v;
    };
    const uint64_t top = UINT64_MAX;
    // The cases past the top are those that wrapping would let through: 18446744073709551616 is
    // 2^64, which wraps to 0, a number inside 0 .. top. Others put one digit more after the
    // largest value, as 655350 does after 65535, so the check must hold at the multiplication by
    // ten as well as at the addition.
    for (const Case &c : {Case{0, 65535, "0", true, 0}, Case{0, 65535, "65535", true, 65535},
                          Case{0, 65535, "65536", false, 0}, Case{0, 65535, "0000000065535", true, 65535},
                          Case{0, 65535, "655350", false, 0}, Case{1, 1024, "0", false, 0},
                          Case{1, 1024, "1", true, 1}, Case{1, 1024, "1025", false, 0},
                          Case{1, 9, "9", true, 9}, Case{1, 9, "10", false, 0},
                          Case{0, top, "18446744073709551615", true, top},
                          Case{0, top, "18446744073709551616", false, 0},
                          Case{0, top, "184467440737095516150", false, 0},
                          Case{0, top, "99999999999999999999999999", false, 0},
                          Case{0, 65535, "", false, 0}, Case{0, 65535, "+1", false, 0}, Case{0, 65535, "-0", false, 0},
                          Case{0, 65535, "1.0", false, 0}, Case{0, 65535, " 1", false, 0},
                          Case{0, 65535, "1e3", false, 0}, Case{0, 65535, "0x1", false, 0}}) {
        // No case expects 777, so a parser that says yes without storing a value fails the
        // comparison below.
        uint64_t v = 777;
        std::string err;
        EXPECT_EQ(parseWhole("-j", c.in, {"a number of jobs", c.lo, c.hi}, v, err), c.ok)
            << "'" << c.in << "' in " << c.lo << " .. " << c.hi;
        if (c.ok)
            EXPECT_EQ(v, c.v) << c.in;
        else
            EXPECT_EQ(err, "-j takes a number of jobs from " + std::to_string(c.lo) + " to " + std::to_string(c.hi) +
                               ", not '" + c.in + "'");
    }
}

// The verdict as data: each broken limit names itself, and its cells are
// the figures beyond it; of the two peaks, only the one above the limit.
TEST(Verdict, CellsAreTheFiguresBeyondEachLimit)
{
    // The figures are filled in by hand, so the expected texts depend on judge alone and not on
    // how sound is measured.
    Figures f;
    f.measured = true;
    f.samples = 16000;   // 2 s
    // A byte for each of the 16000 samples and 32 for the header; the limit of 16031 below is thus
    // broken by a single byte.
    f.bytes = 16032;
    f.levels.active = f.levels.energy = true;
    f.levels.activeDb = -20;
    // The two peaks are 3 dB apart so that a limit can fall between them: -7.5 is broken by the
    // true peak of -6 alone, -10 by both.
    f.levels.peakDb = -9;
    f.truePeakDb = -6;
    f.levels.lead = 800;    // 0.1 s
    f.levels.trail = 4000;  // 0.5 s
    // Negative on purpose: max-dc bounds the distance from 0, so -0.02 breaks a limit of 0.01 and
    // keeps one of 0.02.
    f.levels.dc = -0.02;
    f.levels.clipped = 4;
    f.levels.noiseDb = -60;
    f.levels.snrDb = 40;
    f.bandEdgeDb = -14;
    f.rumbleDb = -30;
    // The folder does not count towards the name. "Welcome Menu.WVE" has 16 characters, 12 of them
    // before the dot, and its blank and small letters matter to name-chars.
    f.file = "prompts/Welcome Menu.WVE";
    struct Case {
        // Key and value as text, the way a user gives them, so setLimit's parsing is part of each
        // case.
        std::vector<std::pair<const char *, const char *>> limits;
        // One text for each expected problem, in the order judge lists them; cells below runs in
        // parallel, entry i belonging to text i. Both empty means the file passes.
        std::vector<std::string> texts;
        std::vector<std::vector<std::string>> cells;
    };
    // The problems come in an order of their own, not in that of the limits given: max-trail,
    // min-level, max-seconds are answered as max-seconds, min-level, max-trail. A figure equal to
    // its limit passes, as -6 against a true peak of -6 shows; the last case tries this for
    // several limits at once.
    for (const Case &c : {
             Case{{{"max-peak", "-7.5"}}, {"max-peak: the true peak -6.00 dB is above -7.50 dB"}, {{"true_peak_db"}}},
             Case{{{"max-peak", "-10"}}, {"max-peak: the true peak -6.00 dB is above -10.00 dB"},
                  {{"peak_db", "true_peak_db"}}},
             Case{{{"max-peak", "-6"}}, {}, {}},
             Case{{{"max-trail", "0.25"}, {"min-level", "-19"}, {"max-seconds", "1.5"}},
                  {"max-seconds: 2.000 s is longer than 1.500 s",
                   "min-level: the active level -20.00 dB is below -19.00 dB",
                   "max-trail: the trailing silence 0.500 s is longer than 0.250 s"},
                  {{"seconds"}, {"active_level_db"}, {"trail_seconds"}}},
             Case{{{"max-bytes", "16031"}, {"max-level", "-21"}, {"max-lead", "0.05"}},
                  {"max-bytes: 16032 bytes are more than 16031",
                   "max-level: the active level -20.00 dB is above -21.00 dB",
                   "max-lead: the leading silence 0.100 s is longer than 0.050 s"},
                  {{"bytes"}, {"active_level_db"}, {"lead_seconds"}}},
             Case{{{"min-trail", "0.75"}, {"min-seconds", "2.5"}, {"min-lead", "0.2"}},
                  {"min-seconds: 2.000 s is shorter than 2.500 s",
                   "min-lead: the leading silence 0.100 s is shorter than 0.200 s",
                   "min-trail: the trailing silence 0.500 s is shorter than 0.750 s"},
                  {{"seconds"}, {"lead_seconds"}, {"trail_seconds"}}},
             Case{{{"max-clipped", "3"}, {"max-dc", "0.01"}, {"max-noise", "-65"}, {"min-snr", "45"}},
                  {"max-clipped: 4 samples are clipped, more than 3",
                   "max-dc: the DC offset -0.02000 is more than 0.01000 from 0",
                   "max-noise: the noise floor -60.00 dB is above -65.00 dB",
                   "min-snr: the SNR 40.00 dB is below 45.00 dB"},
                  {{"clipped"}, {"dc"}, {"noise_db"}, {"snr_db"}}},
             Case{{{"max-band-edge", "-15"}, {"max-rumble", "-31"}, {"max-name-length", "12"}, {"name-chars", "dos"}},
                  {"max-band-edge: the energy from 3400 Hz up, -14.00 dB against 300-3400 Hz, is above -15.00 dB",
                   "max-rumble: the energy below 200 Hz, -30.00 dB against 300-3400 Hz, is above -31.00 dB",
                   "max-name-length: the name 'Welcome Menu.WVE' has 16 characters, more than 12",
                   "name-chars: the name 'Welcome Menu.WVE' is not an 8.3 name in capitals: its name before the dot "
                   "has 12 characters, not 1 to 8"},
                  {{"band_edge_db"}, {"rumble_db"}, {"file"}, {"file"}}},
             Case{{{"max-clipped", "4"}, {"max-dc", "0.02"}, {"min-snr", "40"}, {"max-band-edge", "-14"},
                   {"max-name-length", "16"}, {"name-chars", "A-Za-z "}},
                  {}, {}},
         }) {
        // New limits for each case, or those of the case before would still be set and add
        // problems of their own.
        Limits lim;
        std::string err;
        for (auto &l : c.limits)
            ASSERT_TRUE(setLimit(lim, l.first, l.second, err)) << err;
        // judge writes its problems and its pass into the figures it is given, so it gets a copy;
        // f stays unjudged for the next case and for the JSON below.
        Figures g = f;
        judge(g, lim);
        // Stops the test when the counts differ, since the loop below indexes both lists by the
        // same i.
        ASSERT_EQ(g.problems.size(), c.texts.size()) << c.limits[0].first;
        EXPECT_EQ(g.pass, c.texts.empty());
        for (size_t i = 0; i < c.texts.size(); i++) {
            EXPECT_EQ(g.problems[i].text, c.texts[i]);
            EXPECT_EQ(g.problems[i].cells, c.cells[i]) << c.texts[i];
            // The limit is used as an index into kLimits on the next line, so a negative one has
            // to stop the test first.
            ASSERT_GE(g.problems[i].limit, 0);
            // rfind from position 0 matches only at the start: the text must open with the name of
            // the very limit the index points to, such as "max-peak: ".
            EXPECT_EQ(g.problems[i].text.rfind(std::string(kLimits[g.problems[i].limit].name) + ": ", 0), 0u);
        }
    }
    // Every key the table names is one of check's object, "set." ones of
    // the set's object in it.
    const std::vector<Figures> set = {f};
    const std::string json = figuresJson(f, setJson(setFigures(set), set, f));
    // If the object is not in the text, find returns npos and substr throws, which fails the test
    // rather than searching the wrong place.
    const std::string inSet = json.substr(json.find("\"set\":{"));
    // A limit has one or two keys; a null second one becomes an empty string, which the check
    // below lets pass.
    for (const LimitSpec &spec : kLimits)
        for (std::string key : {spec.keys[0], spec.keys[1] ? spec.keys[1] : ""}) {
            const bool ofSet = key.rfind("set.", 0) == 0;
            const std::string &where = ofSet ? inSet : json;
            // The quotes and the colon belong to the search, so "peak_db" is not found inside
            // "true_peak_db". For a key of the set, the 4 characters of "set." are cut off first,
            // as the JSON has the bare name inside the object.
            EXPECT_TRUE(key.empty() || where.find("\"" + key.substr(ofSet ? 4 : 0) + "\":") != std::string::npos)
                << key;
        }
}

// The defaults as data: each names a limit of the table and its value is
// one that limit takes; applied, they fill the keys not given and leave a
// given one as it was, and their problems say they are defaults.
TEST(Verdict, DefaultsFillTheKeysNotGiven)
{
    // Names that are not in the table are collected and reported at the end, so one of them does
    // not keep the other checks from running.
    std::vector<std::string> missing;
    for (size_t i = 0; i < kDefaultCount; i++) {
        const LimitDefault &d = kDefaults[i];
        bool named = false;
        // Making one side a std::string compares the characters; two plain pointers would compare
        // addresses.
        for (const LimitSpec &spec : kLimits)
            named = named || d.key == std::string(spec.name);
        if (!named) {
            missing.push_back(d.key);
            continue;
        }
        Limits one;
        std::string err;
        // A default may have no value, a null pointer; there is then no text to parse and the
        // check passes without calling setLimit.
        EXPECT_TRUE(!d.value || setLimit(one, d.key, d.value, err)) << d.key << ": " << err;
    }
    Limits given;
    std::string err;
    // This has to come before applyDefaults, which looks at what is already set to tell a given
    // key from one to fill.
    ASSERT_TRUE(setLimit(given, "max-peak", "-3", err)) << err;
    applyDefaults(given);
    EXPECT_TRUE(given.set[kMaxPeak] && !given.byDefault[kMaxPeak]);
    EXPECT_EQ(given.value[kMaxPeak], -3);
    EXPECT_TRUE(given.set[kMaxClipped] && given.byDefault[kMaxClipped]);
    EXPECT_EQ(given.value[kMaxClipped], 0);
    // min-level's default is not a number: it asks for speech through a flag of its own, and
    // min-level itself stays unset.
    EXPECT_TRUE(given.speech && !given.set[kMinLevel]);

    Figures f;
    // These figures break just two limits: the true peak of -1 is above the given -3, and 2
    // clipped samples are more than the default 0.
    f.measured = true;
    f.samples = 8000;
    f.levels.active = f.levels.energy = f.levels.speech = true;
    f.levels.activeDb = -20;
    f.levels.peakDb = -2;
    f.truePeakDb = -1;
    f.levels.clipped = 2;
    // A copy is judged, because f is changed and judged again further down and must start without
    // problems.
    Figures g = f;
    judge(g, given);
    ASSERT_EQ(g.problems.size(), 2u);
    EXPECT_EQ(g.problems[0].text, "max-peak: the true peak -1.00 dB is above -3.00 dB");
    // Only this text ends in "(default)"; the peak's limit was given, so its text above has no
    // such mark.
    EXPECT_EQ(g.problems[1].text, "max-clipped: 2 samples are clipped, more than 0 (default)");
    EXPECT_EQ(g.problems[1].cells, std::vector<std::string>{"clipped"});
    // No speech: min-level's default, its cell the level's.
    f.levels.speech = false;
    // With no clipped samples the default of 0 is kept, which leaves the missing speech as the one
    // problem.
    f.levels.clipped = 0;
    Limits none;
    applyDefaults(none);
    judge(f, none);
    ASSERT_EQ(f.problems.size(), 1u);
    EXPECT_EQ(f.problems[0].text, "min-level: no speech, nothing above the noise floor (default)");
    // The mark goes to the level although activeDb still holds -20: what fails is the lack of
    // speech, not the number.
    EXPECT_EQ(f.problems[0].cells, std::vector<std::string>{"active_level_db"});

    // The message is built only when the check fails, so front() is not called on an empty list.
    EXPECT_TRUE(missing.empty()) << missing.front();
}
#endif

// Each option that takes a number names itself and its range when the
// number is not one, whichever command reads it.
TEST(Numbers, EveryOptionNamesItselfAndItsRange)
{
    TempDir dir;
    struct Case {
        std::vector<std::string> args;
        std::string message;
    };
    // The message has the long name where the short one was typed: -r is answered as --repeat, -s
    // as --silence. Values that begin with a dash, such as -1 and -40.1, must be read as the
    // option's value and not as an option. --max-bytes names no range.
    for (const Case &c :
         {Case{{"convert", "--gain", "0x10"}, "--gain takes a number of dB from -200 to 200, not '0x10'"},
          Case{{"convert", "--highpass", " 300"}, "--highpass takes a frequency from 1 to 3000 Hz, not ' 300'"},
          Case{{"convert", "--trim", "--tail", "3600.5"}, "--tail takes a number of seconds from 0 to 3600, not '3600.5'"},
          Case{{"convert", "--level", "1"}, "--level takes a number of dB from -100 to 0, not '1'"},
          Case{{"convert", "--level", "-20", "--peak", "-40.1"}, "--peak takes a number of dB from -40 to 0, not '-40.1'"},
          Case{{"convert", "-r", "65536"}, "--repeat takes a whole number from 0 to 65535, not '65536'"},
          Case{{"set", "-s", "-1"}, "--silence takes a whole number from 0 to 65535, not '-1'"},
          Case{{"check", "-j", "0"}, "-j takes a number of jobs from 1 to 1024, not '0'"},
          Case{{"report", "--max-peak", "201"}, "--max-peak takes a number of dB from -200 to 200, not '201'"},
          Case{{"check", "--max-bytes", "1e3"}, "--max-bytes takes a whole number of bytes, not '1e3'"}}) {
        std::vector<std::string> args = c.args;
        // No such file is made: the number has to be refused before the input is opened, as a file
        // that cannot be read ends with code 2 and another text.
        args.push_back("x.wav");
        Result r = wveRun(args, dir.path);
        EXPECT_EQ(r.code, 1) << c.message;
        // The whole of the error stream is compared, so nothing else may be printed, and the hint
        // must name the command that was run.
        EXPECT_EQ(r.err, "wve: " + c.message + "\nTry 'wve " + c.args[0] + " --help'.\n");
    }
}

// A limit from a limits file marks its cell on the page, and the peak's
// cell is the true peak's alone when only that peak is above the limit:
// a 2000 Hz tone sampled 45 degrees off its crests has its samples 3 dB
// below its true peak.
TEST(Verdict, ThePageMarksTheCellsTheVerdictNames)
{
    TempDir dir;
    Bytes d;
    // A quarter turn for each sample at 8000 Hz is 2000 Hz. From 45 degrees on, each sample is 0.5
    // * 0.707 = 0.354 in size, about -9 dB, while the wave between them reaches 0.5, about -6 dB.
    // The mask keeps the low 16 bits of negative samples.
    for (int i = 0; i < 8000; i++)
        sndpack::put16(d, (unsigned)lrint(0.5 * 32767 * sin(M_PI / 2 * i + M_PI / 4)) & 0xFFFF);
    sndpack::writeBytes(dir.at("t.wav"), wavFile(8000, 16, d));
    // -7.5 falls between the two peaks, and the 8000 samples last 1 s, longer than 0.5 s: one cell
    // for each of the two limits.
    writeText(dir.at("site.conf"), "max-peak = -7.5\nmax-seconds = 0.5\n");
    // Without --no-defaults, limits that site.conf does not name could mark cells too and change
    // the list.
    Result r = wveRun({"report", "--no-defaults", "--limits", "site.conf", "-o", "r.html", "t.wav"}, dir.path);
    // Code 2 tells of the broken limits; the page is written all the same and read next.
    EXPECT_EQ(r.code, 2) << r.err;
    const std::string page = str(sndpack::readBytes(dir.at("r.html")));
    // The brackets make this the full list, so a peak_db in it would fail the check.
    EXPECT_NE(page.find("\"failing\":[\"seconds\",\"true_peak_db\"]"), std::string::npos);
    // The text is cut after the minus sign, so the test does not depend on the exact decibels
    // measured.
    EXPECT_NE(page.find("\"max-peak: the true peak -"), std::string::npos);
    // Below both peaks, both cells.
    r = wveRun({"report", "--no-defaults", "--max-peak", "-12", "-o", "r.html", "t.wav"}, dir.path);
    EXPECT_EQ(r.code, 2) << r.err;
    // The page of the first run is replaced. -12 is below both peaks, and seconds is gone from the
    // list as this run does not read site.conf.
    EXPECT_NE(str(sndpack::readBytes(dir.at("r.html"))).find("\"failing\":[\"peak_db\",\"true_peak_db\"]"),
              std::string::npos);
}

}  // namespace
