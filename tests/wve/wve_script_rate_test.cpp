// wve check --manifest on a prompt set that espeak-ng speaks, in English
// and German, converted to .WVE as a site would: the clean set passes,
// and each fault of a set made from a script (a file missing, one extra,
// a row twice, a file whose header gives half its rate, one cut at half
// its length, two files swapped) is flagged, with nothing else; the set
// spoken slower and faster passes too, its rates in the ratio of the
// speeds.
#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <set>
#include <unistd.h>

#include "wve_tool_run.h"

using namespace wvetest;

namespace {

struct Prompt {
    const char *file, *lang, *text;
};

// Prompts of a few syllables to twenty; one of a single syllable, which
// the rate judges by the plausible range alone.
const Prompt kPrompts[] = {
    {"en_call", "en", "Your call is important to us."},
    {"en_enter", "en", "Please enter your account number followed by the hash key."},
    {"en_offices", "en", "Our offices are open from nine to five, Monday to Friday."},
    {"en_leave", "en", "Please leave a message after the tone."},
    {"en_welcome", "en", "Welcome to the main menu."},
    {"en_messages", "en", "You have three new messages."},
    {"en_sorry", "en", "Sorry, I did not understand that."},
    {"en_operator", "en", "To speak to an operator, press zero."},
    {"de_dank", "de", "Vielen Dank für Ihren Anruf."},
    {"de_willkommen", "de", "Willkommen im Hauptmenü."},
    {"de_weiter", "de", "Ihr Anruf wird jetzt weitergeleitet."},
    {"de_sterntaste", "de", "Drücken Sie die Sterntaste, um zum vorherigen Menü zurückzukehren."},
    {"de_eingabe", "de", "Ungültige Eingabe. Bitte versuchen Sie es erneut."},
    {"de_ja", "de", "Ja."},
};

std::string str(const Bytes &b) { return std::string(b.begin(), b.end()); }

void writeText(const std::string &path, const std::string &s) { sndpack::writeBytes(path, Bytes(s.begin(), s.end())); }

// The manifest of the set; rows named in changed take another language
// or a syllables column, each as given when not empty.
struct RowChange {
    std::string lang, syllables;
};

std::string manifestText(const std::map<std::string, RowChange> &changed = {})
{
    const bool syllables = std::any_of(changed.begin(), changed.end(), [](auto &c) { return !c.second.syllables.empty(); });
    std::string m = std::string("file\ttext\tlang") + (syllables ? "\tsyllables" : "") + "\n";
    for (const Prompt &p : kPrompts) {
        const auto c = changed.find(p.file);
        const RowChange row = c == changed.end() ? RowChange{} : c->second;
        m += std::string(p.file) + "\t" + p.text + "\t" + (row.lang.empty() ? p.lang : row.lang);
        m += (syllables ? "\t" + row.syllables : "") + "\n";
    }
    return m;
}

// The set in dir: the speech at espeak-ng's speed (words a minute; 0:
// its default) as WAV files in src/, converted into set/ beside the
// manifest set/prompts.tsv.
void makeSet(const TempDir &dir, int speed)
{
    std::string say;
    for (const Prompt &p : kPrompts)
        say += std::string("espeak-ng -v ") + p.lang + (speed ? " -s " + std::to_string(speed) : "") + " -w src/" +
               p.file + ".wav '" + p.text + "' & ";
    // The folders first: "a && b & c" would start c beside the mkdir.
    ASSERT_EQ(shell("mkdir src set", dir.path), 0);
    ASSERT_EQ(shell(say + "wait", dir.path), 0);
    std::vector<std::string> args = {"convert", "-d", "set"};
    for (const Prompt &p : kPrompts) {
        ASSERT_EQ(access(dir.at(std::string("src/") + p.file + ".wav").c_str(), F_OK), 0) << p.file;
        args.push_back(std::string("src/") + p.file + ".wav");
    }
    const Result r = wveRun(args, dir.path);
    ASSERT_EQ(r.code, 0) << r.err;
    writeText(dir.at("set/prompts.tsv"), manifestText());
}


std::string unquoted(const std::string &s) { return s.size() >= 2 ? s.substr(1, s.size() - 2) : s; }

// A row's file without its directory.
std::string rowFile(const std::string &row)
{
    const std::string f = unquoted(field(row, "file"));
    return f.substr(f.rfind('/') + 1);
}

// The names of a row's problems: each problem's words before its first ':'.
std::set<std::string> problemNames(const std::string &row)
{
    std::set<std::string> names;
    const std::string list = field(row, "problems");
    for (size_t at = 0; (at = list.find('"', at)) != std::string::npos;) {
        size_t end = at + 1;
        while (end < list.size() && list[end] != '"')
            end += list[end] == '\\' ? 2 : 1;
        const std::string text = list.substr(at + 1, end - at - 1);
        names.insert(text.substr(0, text.find(':')));
        at = end + 1;
    }
    return names;
}

using Flagged = std::map<std::string, std::set<std::string>>;   // file: the names of its problems

// The check of the set in dir/set, rows by file; every row's verdict
// agrees with its problems.
Flagged flagged(const std::string &dir, const std::vector<std::string> &more, Result &r,
                std::vector<std::string> *all = nullptr)
{
    std::vector<std::string> args = {"check", "--json", "--manifest", "set/prompts.tsv"};
    args.insert(args.end(), more.begin(), more.end());
    r = wveRun(args, dir);
    Flagged f;
    for (const std::string &row : jsonRows(r.out)) {
        const std::set<std::string> names = problemNames(row);
        EXPECT_EQ(field(row, "pass"), names.empty() ? "true" : "false") << row;
        if (!names.empty())
            f[rowFile(row)] = names;
        if (all)
            all->push_back(row);
    }
    return f;
}

std::string show(const Flagged &f)
{
    std::string s;
    for (auto &[file, names] : f) {
        s += file + ":";
        for (auto &n : names)
            s += " " + n;
        s += "; ";
    }
    return s.empty() ? "nothing" : s;
}

// A WAV file of espeak-ng's layout (a 44-byte header) whose header gives
// half its rate, and one holding the first half of its samples.
Bytes halfRate(Bytes w)
{
    EXPECT_EQ(str(Bytes(w.begin() + 12, w.begin() + 16)), "fmt ");
    uint32_t rate = 0;
    for (int i = 0; i < 4; i++)
        rate |= (uint32_t)w[24 + i] << 8 * i;
    const uint32_t half = rate / 2, bytes = half * 2;
    for (int i = 0; i < 4; i++) {
        w[24 + i] = (uint8_t)(half >> 8 * i);
        w[28 + i] = (uint8_t)(bytes >> 8 * i);
    }
    return w;
}

Bytes halfLength(const Bytes &w)
{
    uint32_t rate = 0;
    for (int i = 0; i < 4; i++)
        rate |= (uint32_t)w[24 + i] << 8 * i;
    const size_t samples = (w.size() - 44) / 2;
    return wavFile(rate, 16, Bytes(w.begin() + 44, w.begin() + 44 + samples / 2 * 2));
}

// The clean set passes; each fault, made in a copy of it, is flagged and
// nothing else is.
TEST(ScriptRate, EachFaultOfTheSetIsFlaggedAndNothingElse)
{
    NEED_TOOL("espeak-ng");
    TempDir dir;
    makeSet(dir, 0);

    Result r;
    std::vector<std::string> clean;
    EXPECT_EQ(show(flagged(dir.path, {}, r, &clean)), "nothing") << r.out << r.err;
    EXPECT_EQ(r.code, 0) << r.err;
    ASSERT_EQ(clean.size(), std::size(kPrompts)) << r.out;
    std::map<std::string, double> seconds;
    for (const std::string &row : clean) {
        seconds[rowFile(row)] = num(row, "seconds");
        const double rate = num(row, "syllables_per_second");
        EXPECT_TRUE(rate > 2 && rate < 8) << row;
    }
    // The swapped pair differ in length by 1.8 times or more.
    EXPECT_GE(seconds["de_sterntaste.WVE"] / seconds["de_willkommen.WVE"], 1.8);

    struct Fault {
        const char *what;
        std::string make;              // a shell command line in the copy
        std::vector<std::string> more; // check's further arguments
        Flagged expect;
        int code;
        std::function<void(const std::map<std::string, std::string> &)> rows;   // more of the rows, by file
    };
    // A language the library lacks; a syllables column over the count
    // (the first row's three times too many), a language lacking beside one.
    writeText(dir.at("lang.tsv"), manifestText({{"de_weiter", {"xx", ""}}}));
    writeText(dir.at("syllables.tsv"), manifestText({{"en_call", {"", "24"}}, {"de_weiter", {"xx", "10"}}}));
    // The faulty sources, made beside the set.
    sndpack::writeBytes(dir.at("src/half_rate.wav"), halfRate(sndpack::readBytes(dir.at("src/en_leave.wav"))));
    sndpack::writeBytes(dir.at("src/half_length.wav"), halfLength(sndpack::readBytes(dir.at("src/en_enter.wav"))));
    const std::string wve = "'" + wveProgram() + "'";
    const std::vector<Fault> faults = {
        {"missing", "rm set/en_sorry.WVE", {}, {{"en_sorry", {"missing"}}}, 2, nullptr},
        {"extra", "cp set/en_call.WVE set/stray.WVE", {}, {}, 0,
         [](auto &rows) { EXPECT_EQ(field(rows.at("stray.WVE"), "extra"), "true"); }},
        {"extra, strict", "cp set/en_call.WVE set/stray.WVE", {"--strict"}, {{"stray.WVE", {"extra"}}}, 2, nullptr},
        {"duplicate row", "printf 'en_welcome\\tWelcome again.\\ten\\n' >>set/prompts.tsv", {},
         {{"en_welcome", {"duplicate"}}}, 2, nullptr},
        {"half its rate in the header", wve + " convert -o set/en_leave.WVE '" + dir.at("src/half_rate.wav") + "'", {},
         {{"en_leave.WVE", {"rate"}}}, 2, nullptr},
        {"cut at half its length", wve + " convert -o set/en_enter.WVE '" + dir.at("src/half_length.wav") + "'", {},
         {{"en_enter.WVE", {"rate"}}}, 2, nullptr},
        {"swapped", "mv set/de_sterntaste.WVE x && mv set/de_willkommen.WVE set/de_sterntaste.WVE && "
                    "mv x set/de_willkommen.WVE",
         {}, {{"de_sterntaste.WVE", {"rate"}}, {"de_willkommen.WVE", {"rate"}}}, 2, nullptr},
        {"a language the library lacks", "cp ../lang.tsv set/prompts.tsv", {}, {}, 0,
         [](auto &rows) {
             const std::string &row = rows.at("de_weiter.WVE");
             EXPECT_EQ(field(row, "syllables_per_second"), "null") << row;
             EXPECT_EQ(field(row, "rate_note"), "\"rate not checked: the speech library has no language \\\"xx\\\"\"")
                 << row;
         }},
        {"a syllables column", "cp ../syllables.tsv set/prompts.tsv", {}, {{"en_call.WVE", {"rate"}}}, 2,
         [](auto &rows) {
             EXPECT_EQ(field(rows.at("en_call.WVE"), "syllables"), "24");
             EXPECT_EQ(field(rows.at("de_weiter.WVE"), "syllables"), "10");
             EXPECT_EQ(field(rows.at("de_weiter.WVE"), "rate_note"), "");
         }},
    };
    for (const Fault &f : faults) {
        SCOPED_TRACE(f.what);
        const std::string copy = dir.at(std::string("copy ") + std::to_string(&f - faults.data()));
        ASSERT_EQ(shell("mkdir '" + copy + "' && cd '" + copy + "' && cp -a ../set . && " + f.make, dir.path), 0);
        std::vector<std::string> all;
        EXPECT_EQ(show(flagged(copy, f.more, r, &all)), show(f.expect)) << r.out << r.err;
        EXPECT_EQ(r.code, f.code) << r.err;
        std::map<std::string, std::string> byFile;
        for (const std::string &row : all)
            byFile[rowFile(row)] = row;
        if (f.rows)
            f.rows(byFile);
    }
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

// Slower and faster speech both pass, and their rates lie in the ratio
// of the speeds within 15%.
TEST(ScriptRate, SpeedsPassInTheirRatio)
{
    NEED_TOOL("espeak-ng");
    std::map<int, double> medians;
    for (int speed : {120, 240}) {
        SCOPED_TRACE(speed);
        TempDir dir;
        makeSet(dir, speed);
        Result r;
        std::vector<std::string> all;
        EXPECT_EQ(show(flagged(dir.path, {}, r, &all)), "nothing") << r.out << r.err;
        EXPECT_EQ(r.code, 0) << r.err;
        std::vector<double> rates;
        for (const std::string &row : all)
            rates.push_back(num(row, "syllables_per_second"));
        ASSERT_EQ(rates.size(), std::size(kPrompts));
        medians[speed] = median(rates);
    }
    EXPECT_NEAR(medians[240] / medians[120], 2.0, 2.0 * 0.15) << medians[120] << " " << medians[240];
}

}  // namespace
