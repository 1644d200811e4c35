// A prompt set's manifest: its reading (TSV and CSV, in process), and
// check, report and convert on the files it names.
#include <sys/stat.h>

#include <algorithm>
#include <dirent.h>

#include "speechlike.h"
#include "wve_tool_run.h"

#ifdef WVE_MANIFEST
#include "manifest.h"
#include "prompt_limits.h"
#endif

using namespace wvetest;

namespace {

void writeText(const std::string &path, const std::string &s) { sndpack::writeBytes(path, Bytes(s.begin(), s.end())); }

// A short prompt with speech's gait, a different one for each seed.
Bytes prompt(uint32_t seed, double secs = 1.2) { return wav16(8000, speechlike::make(8000, secs, 0.3, seed)); }

// The objects of check --json's array, one a line.
std::vector<std::string> rowsOf(const std::string &out)
{
    std::vector<std::string> rows;
    for (size_t at = 0; (at = out.find("\n{", at)) != std::string::npos; at++)
        rows.push_back(out.substr(at + 1, out.find('\n', at + 1) - at - 1));
    return rows;
}

std::vector<std::string> listing(const std::string &dir)
{
    std::vector<std::string> names;
    DIR *d = opendir(dir.c_str());
    while (struct dirent *e = d ? readdir(d) : nullptr)
        if (e->d_name[0] != '.')
            names.push_back(e->d_name);
    if (d)
        closedir(d);
    std::sort(names.begin(), names.end());
    return names;
}

#ifdef WVE_MANIFEST
using namespace wvetool;

// The two forms read alike: comments and blank lines skipped, a BOM and
// CRLF line ends taken, CSV's quoted fields holding commas, tabs, line
// ends and doubled quotes, empty cells left to their defaults, a row's
// line the one it starts on.
TEST(Manifest, ReadsTsvAndCsv)
{
    TempDir dir;
    struct Case {
        const char *name, *text;
    } cases[] = {
        {"plain.tsv",
         "# the main menu\nfile\ttext\tlang\tkind\tsyllables\tmax-seconds\n\nwelcome\tWelcome, caller.\t\t\t\t\n"
         "# hold\nmoh\t\tde\tmusic\t0\t40\nsales\tPress \"1\".\ten-gb\t\t3\t\n"},
        {"quoted.csv",
         "file,text,lang,kind,syllables,max-seconds\n# the main menu\nwelcome,\"Welcome, caller.\",,,,\n"
         "moh,,de,music,0,40\nsales,\"Press \"\"1\"\".\",en-gb,,3,\n"},
        {"bom.tsv",
         "\xEF\xBB\xBF" "file\ttext\tlang\tkind\tsyllables\tmax-seconds\r\nwelcome\tWelcome, caller.\t\t\t\t\r\n"
         "moh\t\tde\tmusic\t0\t40\r\nsales\tPress \"1\".\ten-gb\t\t3\t\r\n"},
        {"bom.csv",
         "\xEF\xBB\xBF" "file,text,lang,kind,syllables,max-seconds\r\nwelcome,\"Welcome, caller.\",,,,\r\n"
         "moh,,de,music,0,40\r\nsales,\"Press \"\"1\"\".\",en-gb,,3,\r\n"},
    };
    for (const Case &c : cases) {
        writeText(dir.at(c.name), c.text);
        Manifest m;
        std::string err;
        ASSERT_TRUE(readManifest(dir.at(c.name), "fr", m, err)) << c.name << ": " << err;
        ASSERT_EQ(m.rows.size(), 3u) << c.name;
        const ManifestRow &w = *m.rows[0], &h = *m.rows[1], &s = *m.rows[2];
        EXPECT_EQ(w.file, "welcome") << c.name;
        EXPECT_EQ(w.text, "Welcome, caller.") << c.name;
        EXPECT_EQ(w.lang, "fr") << c.name;   // the default given
        EXPECT_EQ(w.kind, "speech") << c.name;
        EXPECT_FALSE(w.syllables.has_value()) << c.name;
        EXPECT_FALSE(w.limits.set[kMaxSeconds]) << c.name;
        EXPECT_EQ(h.kindId, kMusic) << c.name;
        EXPECT_EQ(h.lang, "de") << c.name;
        EXPECT_EQ(h.text, "") << c.name;
        EXPECT_EQ(h.syllables, 0u) << c.name;
        EXPECT_TRUE(h.limits.set[kMaxSeconds]) << c.name;
        EXPECT_EQ(h.limits.value[kMaxSeconds], 40) << c.name;
        EXPECT_EQ(s.text, "Press \"1\".") << c.name;
        EXPECT_EQ(s.syllables, 3u) << c.name;
        EXPECT_EQ(s.lang, "en-gb") << c.name;
    }
    // Quoted fields with a tab, a comma and a line end; the next row's
    // line is counted past it.
    writeText(dir.at("multi.csv"), "file,text\r\na,\"one\ttwo, three\r\nfour\"\r\n\"b, c\",\"\"\r\n");
    Manifest m;
    std::string err;
    ASSERT_TRUE(readManifest(dir.at("multi.csv"), "en", m, err)) << err;
    ASSERT_EQ(m.rows.size(), 2u);
    EXPECT_EQ(m.rows[0]->text, "one\ttwo, three\nfour");
    EXPECT_EQ(m.rows[0]->line, 2u);
    EXPECT_EQ(m.rows[1]->file, "b, c");
    EXPECT_EQ(m.rows[1]->line, 4u);
    EXPECT_EQ(m.rows[0]->lang, "en");
}

// Each wrong manifest is refused with its name and the line at fault.
TEST(Manifest, ErrorsNameTheLine)
{
    TempDir dir;
    struct Case {
        const char *text, *error;
    } cases[] = {
        {"file\tlang\nwelcome\ten\n", "m: line 1: no column 'text'"},
        {"# set\n\ntext,lang\nHi,en\n", "m: line 3: no column 'file'"},
        {"file\ttext\tvoice\nwelcome\tHi\tanna\n", "m: line 1: unknown column 'voice'"},
        {"file,text,max-secs\nwelcome,Hi,3\n", "m: line 1: unknown limit 'max-secs'"},
        {"# the menu\nfile\ttext\tmax-seconds\nok\tHi\t1\nbad\tHi\tfast\n",
         "m: line 4: max-seconds takes a number of seconds, not 'fast'"},
        {"file,text,kind\na,Hi,speech\nb,Hi,song\n", "m: line 3: kind takes speech, music or tone, not 'song'"},
        {"file,text,syllables\na,Hi,2.5\n", "m: line 2: syllables takes a whole number"},
        {"file,text,lang\na,Hi,e n\n", "m: line 2: lang takes a language code such as en or de, not 'e n'"},
        {"file\ttext\na\tHi\tthere\n", "m: line 2: 3 fields, but the header has 2"},
        {"file,text\na,\"Hi\nb,there\n", "m: line 2: a quoted field that does not end"},
        {"file,text\na,Hi \"you\"\n", "m: line 2: a quote inside a field"},
        {"file,text,max-level-spread\na,Hi,3\n", "m: line 1: max-level-spread is a limit of the whole set"},
        {"file,text\n,Hi\n", "m: line 2: no file name"},
        {"file,text\nsub/a,Hi\n", "m: line 2: the file name 'sub/a' holds a '/'"},
        {"file,text,text\na,Hi,Ho\n", "m: line 1: the column 'text' twice"},
        {"file,text\na,Hi\nb,caf\xE9\n", "m: line 3: a byte that is not UTF-8"},
        {"# nothing\n", "m: no header line"},
    };
    for (const Case &c : cases) {
        writeText(dir.at("m"), c.text);
        Manifest m;
        std::string err;
        EXPECT_FALSE(readManifest(dir.at("m"), "en", m, err)) << c.text;
        EXPECT_NE(err.find(c.error), std::string::npos) << c.text << " gave: " << err;
    }
}

// A limits file's sections: the lines before any for every kind, a
// section's for its kind alone, the defaults of music and tones without
// speech's; a limit of the set in a section, or an unknown kind, refused.
TEST(Manifest, LimitSections)
{
    TempDir dir;
    writeText(dir.at("site.conf"), "max-seconds = 5\nmax-level-spread = 6\n[music]\nmax-seconds = 40\n[ tone ]\n"
                                   "max-peak = -6\n[speech]\nmax-lead = 0.3\n");
    KindLimits k;
    std::string err;
    ASSERT_TRUE(readLimits(dir.at("site.conf"), k, err)) << err;
    EXPECT_EQ(k[kSpeech].value[kMaxSeconds], 5);
    EXPECT_EQ(k[kTone].value[kMaxSeconds], 5);
    EXPECT_EQ(k[kMusic].value[kMaxSeconds], 40);
    EXPECT_TRUE(k[kSpeech].set[kMaxLead]);
    EXPECT_FALSE(k[kMusic].set[kMaxLead]);
    EXPECT_TRUE(k[kTone].set[kMaxPeak]);
    EXPECT_FALSE(k[kSpeech].set[kMaxPeak]);
    EXPECT_TRUE(k[kMusic].set[kMaxLevelSpread]);
    applyDefaults(k[kSpeech], kSpeech);
    applyDefaults(k[kMusic], kMusic);
    EXPECT_TRUE(k[kSpeech].speech && k[kSpeech].set[kMaxDropout]);
    EXPECT_FALSE(k[kMusic].speech || k[kMusic].set[kMaxDropout]);
    EXPECT_TRUE(k[kMusic].set[kMaxPeak] && k[kMusic].set[kMaxClipped] && k[kMusic].set[kMaxSeam]);

    writeText(dir.at("bad.conf"), "[music]\nmax-total-bytes = 9\n");
    EXPECT_FALSE(readLimits(dir.at("bad.conf"), k, err));
    EXPECT_NE(err.find("bad.conf:2: max-total-bytes is a limit of the whole set"), std::string::npos) << err;
    writeText(dir.at("bad.conf"), "max-seconds = 3\n[voice]\n");
    EXPECT_FALSE(readLimits(dir.at("bad.conf"), k, err));
    EXPECT_NE(err.find("bad.conf:2: no kind [voice]"), std::string::npos) << err;
    writeText(dir.at("bad.conf"), "[music]\nmax-seconds = 3\nmax-seconds = 4\n");
    EXPECT_FALSE(readLimits(dir.at("bad.conf"), k, err));
    EXPECT_NE(err.find("bad.conf:3: max-seconds is set on line 2 already"), std::string::npos) << err;
}
#endif

// A folder checked against its manifest: the clean set passes with an
// extra file listed (failing only with --strict); a row without a file is
// a row of its own; two rows of one name, and two files of one row, are
// duplicates; each row's JSON carries its text, kind and lang.
TEST(ManifestCheck, MissingExtraDuplicate)
{
    TempDir dir;
    ASSERT_EQ(mkdir(dir.at("set").c_str(), 0755), 0);
    sndpack::writeBytes(dir.at("set/welcome.wav"), prompt(1));
    sndpack::writeBytes(dir.at("set/sales.wav"), prompt(2));
    sndpack::writeBytes(dir.at("set/old.wav"), prompt(3));
    ASSERT_EQ(wveRun({"convert", "-q", "set/welcome.wav", "-o", "set/WELCOME.WVE"}, dir.path).code, 0);
    ASSERT_EQ(unlink(dir.at("set/welcome.wav").c_str()), 0);
    writeText(dir.at("set/script.tsv"), "file\ttext\tlang\nWelcome\tWelcome to the exchange.\t\n"
                                        "sales\tPress one for sales.\tde\n");

    Result r = wveRun({"check", "--manifest", "set/script.tsv"}, dir.path);
    EXPECT_EQ(r.code, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("  pass  set/WELCOME.WVE\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("  extra set/old.wav\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("set: 2 files"), std::string::npos) << r.out;   // the extra file is not of the set
    r = wveRun({"check", "--manifest", "set/script.tsv", "--json", "--lang", "fr"}, dir.path);
    EXPECT_EQ(r.code, 0) << r.err;
    std::vector<std::string> rows = rowsOf(r.out);
    ASSERT_EQ(rows.size(), 3u) << r.out;
    EXPECT_EQ(field(rows[0], "text"), "\"Welcome to the exchange.\"");
    EXPECT_EQ(field(rows[0], "kind"), "\"speech\"");
    EXPECT_EQ(field(rows[0], "lang"), "\"fr\"");
    EXPECT_EQ(field(rows[1], "lang"), "\"de\"");
    EXPECT_EQ(field(rows[2], "file"), "\"set/old.wav\"");
    EXPECT_EQ(field(rows[2], "extra"), "true");
    EXPECT_EQ(field(rows[2], "pass"), "true");
    EXPECT_EQ(field(rows[2], "problems"), "[]");
    r = wveRun({"check", "--manifest", "set/script.tsv", "--json", "--strict"}, dir.path);
    EXPECT_EQ(r.code, 2);
    rows = rowsOf(r.out);
    ASSERT_EQ(rows.size(), 3u) << r.out;
    EXPECT_EQ(field(rows[2], "pass"), "false");
    EXPECT_EQ(field(rows[2], "problems"), "[\"extra: no row of the manifest names this file\"]");
    EXPECT_EQ(field(rows[0], "pass"), "true");

    // A row with no file, a row naming a prompt again, a second file of
    // a row: each flagged, the rest as before. The manifest lies apart,
    // the folder given.
    writeText(dir.at("script.csv"), "file,text,kind\nWelcome,Welcome to the exchange.,\n"
                                    "sales,Press one for sales.,\nhold,,music\nSALES.wav,\"Press one, again.\",\n");
    sndpack::writeBytes(dir.at("set/Welcome.flac.wav"), prompt(4));   // not the row's: another name
    ASSERT_EQ(wveRun({"convert", "-q", "set/sales.wav", "-o", "set/Sales.WVE"}, dir.path).code, 0);
    r = wveRun({"check", "--manifest", "script.csv", "--json", "set"}, dir.path);
    EXPECT_EQ(r.code, 2);
    rows = rowsOf(r.out);
    ASSERT_EQ(rows.size(), 7u) << r.out;
    EXPECT_EQ(field(rows[0], "pass"), "true") << rows[0];
    for (int i : {1, 2}) {   // Sales.WVE and sales.wav, in the order of their names
        EXPECT_EQ(field(rows[i], "problems"), "[\"duplicate: the row on line 3 has 2 files, Sales.WVE, sales.wav\"]")
            << rows[i];
        EXPECT_NE(field(rows[i], "seconds"), "") << rows[i];   // measured
    }
    EXPECT_EQ(field(rows[3], "file"), "\"hold\"");
    EXPECT_EQ(field(rows[3], "missing"), "true");
    EXPECT_EQ(field(rows[3], "kind"), "\"music\"");
    EXPECT_EQ(field(rows[3], "problems"), "[\"missing: no file for the row on line 4\"]");
    EXPECT_EQ(field(rows[4], "file"), "\"SALES.wav\"");
    EXPECT_EQ(field(rows[4], "text"), "\"Press one, again.\"");
    EXPECT_EQ(field(rows[4], "problems"),
              "[\"duplicate: the row on line 5 names 'SALES.wav', as the row on line 3 does\"]");
    EXPECT_EQ(field(rows[4], "seconds"), "");   // a row of its own
    EXPECT_EQ(field(rows[5], "file"), "\"set/Welcome.flac.wav\"");
    EXPECT_EQ(field(rows[6], "file"), "\"set/old.wav\"");
    EXPECT_EQ(field(rows[0], "set").find("{\"files\":3,"), 0u) << rows[0];

    // The page has the same rows.
    r = wveRun({"report", "--manifest", "script.csv", "set", "-o", "page.html"}, dir.path);
    EXPECT_EQ(r.code, 2) << r.err;
    const std::string page = sndpack::slurp(dir.at("page.html"));
    EXPECT_NE(page.find("\"missing\":true,\"text\":\"\",\"kind\":\"music\""), std::string::npos);
    EXPECT_NE(page.find("\"extra\":true"), std::string::npos);

    // What goes with a manifest goes with nothing else.
    EXPECT_EQ(wveRun({"check", "--strict", "set/old.wav"}, dir.path).code, 1);
    EXPECT_EQ(wveRun({"check", "--manifest", "script.csv", "--lang", "e n"}, dir.path).code, 1);
    r = wveRun({"check", "--manifest", "nothere.tsv"}, dir.path);
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.err.find("wve: nothere.tsv: No such file"), std::string::npos) << r.err;
}

// A row's limits override the global ones for its file alone, either way;
// the kinds take their section's limits and their own defaults.
TEST(ManifestCheck, RowLimitsAndKinds)
{
    TempDir dir;
    sndpack::writeBytes(dir.at("a.wav"), prompt(1, 3));
    sndpack::writeBytes(dir.at("b.wav"), prompt(2, 3));
    sndpack::writeBytes(dir.at("c.wav"), prompt(3, 3));
    sndpack::writeBytes(dir.at("quiet.wav"), wav16(8000, std::vector<float>(8000, 0.0f)));
    writeText(dir.at("m.tsv"), "file\ttext\tmax-seconds\tkind\na\tThe first of three prompts, a long one.\t9\t\n"
                               "b\tThe second of three prompts, a short one.\t\t\nc\tTune.\t\tmusic\nquiet\t\t\ttone\n");
    writeText(dir.at("site.conf"), "max-trail = 9\n[music]\nmax-seconds = 1\n");
    Result r = wveRun({"check", "--manifest", "m.tsv", "--max-seconds", "1.5", "--json"}, dir.path);
    EXPECT_EQ(r.code, 2);
    std::vector<std::string> rows = rowsOf(r.out);
    ASSERT_EQ(rows.size(), 4u) << r.out;
    EXPECT_EQ(field(rows[0], "pass"), "true") << rows[0];   // its own 9 s over the 1.5 s
    EXPECT_NE(field(rows[1], "problems").find("max-seconds: "), std::string::npos) << rows[1];
    EXPECT_EQ(field(rows[3], "pass"), "true") << rows[3];   // digital silence: no speech default for a tone
    // The section's limit for music; the row's limit over the global one.
    r = wveRun({"check", "--manifest", "m.tsv", "--limits", "site.conf", "--json"}, dir.path);
    rows = rowsOf(r.out);
    ASSERT_EQ(rows.size(), 4u) << r.out;
    EXPECT_EQ(field(rows[1], "pass"), "true") << rows[1];
    EXPECT_NE(field(rows[2], "problems").find(" s is longer than 1.000 s"), std::string::npos)
        << rows[2];
    // A stricter row; the silent file as speech fails the default.
    writeText(dir.at("m.tsv"), "file\ttext\tmax-seconds\na\tThe first of three prompts, a long one.\t0.5\n"
                               "b\tThe second of three prompts, a short one.\t\nquiet\t\t\n");
    r = wveRun({"check", "--manifest", "m.tsv", "--max-seconds", "9", "--json"}, dir.path);
    rows = rowsOf(r.out);
    ASSERT_EQ(rows.size(), 4u) << r.out;   // c.wav is extra now
    EXPECT_NE(field(rows[0], "problems").find(" s is longer than 0.500 s"), std::string::npos);
    EXPECT_EQ(field(rows[1], "pass"), "true");
    EXPECT_NE(field(rows[2], "problems").find("min-level: no speech"), std::string::npos) << rows[2];
    // A wrong manifest is a usage error naming its line.
    writeText(dir.at("m.tsv"), "file\ttext\tmax-seconds\na\tLong one.\tlong\n");
    r = wveRun({"check", "--manifest", "m.tsv"}, dir.path);
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.err.find("wve: m.tsv: line 2: max-seconds takes a number of seconds, not 'long'"), std::string::npos)
        << r.err;
}

// convert --manifest writes exactly the files the rows name, under their
// names with .WVE; a row without a source fails naming its line, the
// rest converted; two rows of one output, and a name the name limits
// refuse, are refused by their lines before anything is converted.
TEST(ManifestConvert, WritesTheNamedFiles)
{
    TempDir dir;
    ASSERT_EQ(mkdir(dir.at("src").c_str(), 0755), 0);
    ASSERT_EQ(mkdir(dir.at("out").c_str(), 0755), 0);
    sndpack::writeBytes(dir.at("src/welcome.wav"), prompt(1));
    sndpack::writeBytes(dir.at("src/Sales.WAV"), prompt(2));
    sndpack::writeBytes(dir.at("src/unused.wav"), prompt(3));
    writeText(dir.at("m.csv"), "file,text\nWELCOME,Welcome.\nsales,Sales.\nhold,On hold.\n");
    Result r = wveRun({"convert", "--manifest", "m.csv", "-d", "out", "src", "-j", "2"}, dir.path);
    EXPECT_EQ(r.code, 2);
    EXPECT_EQ(r.err, "wve: m.csv: line 4: no source file for 'hold'\n");
    EXPECT_EQ(listing(dir.at("out")), (std::vector<std::string>{"WELCOME.WVE", "sales.WVE"}));
    EXPECT_NE(r.out.find("src/welcome.wav -> out/WELCOME.WVE: "), std::string::npos) << r.out;
    // Byte for byte what convert makes of the source by itself.
    ASSERT_EQ(wveRun({"convert", "-q", "src/Sales.WAV", "-o", "sales-alone.WVE"}, dir.path).code, 0);
    EXPECT_EQ(sndpack::slurp(dir.at("out/sales.WVE")), sndpack::slurp(dir.at("sales-alone.WVE")));

    writeText(dir.at("m.csv"), "file,text\nWELCOME,Welcome.\nsales,Sales.\nWELCOME.wav,Again.\n");
    ASSERT_EQ(mkdir(dir.at("out2").c_str(), 0755), 0);
    r = wveRun({"convert", "-q", "--manifest", "m.csv", "-d", "out2", "src", "--name-chars", "A-Z"}, dir.path);
    EXPECT_EQ(r.code, 2);
    EXPECT_NE(r.err.find("wve: m.csv: line 3: name-chars: the name 'sales.WVE' holds 's', which is not of A-Z"),
              std::string::npos)
        << r.err;
    EXPECT_NE(r.err.find("wve: m.csv: line 4: its output out2/WELCOME.WVE is the output of src/welcome.wav too"),
              std::string::npos)
        << r.err;
    EXPECT_EQ(listing(dir.at("out2")), (std::vector<std::string>{"WELCOME.WVE"}));
    // -d is needed, and the name limits go with a manifest alone.
    EXPECT_EQ(wveRun({"convert", "--manifest", "m.csv", "src"}, dir.path).code, 1);
    EXPECT_EQ(wveRun({"convert", "--name-chars", "A-Z", "src/unused.wav"}, dir.path).code, 1);
}

}  // namespace
