// Each file problem in one wording, whichever command meets it: info, check,
// decode, set, convert and report on the same damaged files and outputs.
#include "wve_tool_run.h"

using namespace wvetest;

namespace {

// A .WVE file: the header's fields, then the sample bytes given.
std::string wveFile(uint32_t samples, const std::string &data)
{
    // The count goes into the header only and is not compared with the data, which lets a case
    // declare 2048 samples and bring 1000.
    uint8_t h[32];
    wvecore::putHeader(wvecore::makeHeader(samples, 0, 1), h);
    return std::string(h, h + 32) + data;
}

void put(const std::string &path, const std::string &bytes)
{
    // Binary mode keeps the bytes as they are. The stream closes when the function returns, so the
    // file is complete before the program is run on it.
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f << bytes;
}

enum Stream { Out, Err };

// One run of the program in the folder that holds f.WVE, so the file names in args are relative to
// it.
struct Step {
    std::vector<std::string> args;
    // In these cases 2 stands for a problem with the file itself, 1 for an output directory that
    // is not there.
    int code;
    Stream stream;
    std::string want;   // a whole line of the stream
};

// One condition and the runs that meet it; each run gets the file afresh.
struct Case {
    const char *condition;
    std::string file;   // the bytes of f.WVE ("" for none)
    std::vector<Step> runs;
};

std::vector<Case> cases()
{
    const std::string whole = wveFile(2048, std::string(2048, '\x55'));
    std::string foreign = whole, version = whole;
    foreign[0] = 'B';
    // The version is stored low byte first: 4111 is 0x100F, and 0x10 in its low byte makes it
    // 0x1010, which is 4112.
    version[16] = 0x10;   // 4112
    const std::string hint = " (--force changes it anyway)";
    // A problem the file's header shows: in info's and check's lists, and
    // as the refusal of the commands that refuse it.
    auto header = [&](const std::string &text, bool check, bool decode, bool convert, bool setHint) {
        // info and set report each of these problems, so their runs are in every list; the flags
        // add the other commands. setHint says whether set offers --force for this problem.
        std::vector<Step> runs = {{{"info", "f.WVE"}, 2, Out, "  problem: " + text},
                                 {{"set", "-r", "2", "f.WVE"}, 2, Err, "wve: f.WVE: " + text + (setHint ? hint : "")}};
        if (check)
            runs.push_back({{"check", "f.WVE"}, 2, Out, "    problem: " + text});
        if (decode)
            runs.push_back({{"decode", "-o", "x.wav", "f.WVE"}, 2, Err, "wve: f.WVE: " + text});
        if (convert)
            runs.push_back({{"convert", "-o", "x.WVE", "f.WVE"}, 2, Err, "wve: f.WVE: " + text});
        return runs;
    };
    std::vector<Case> c = {
        {"truncated", wveFile(2048, std::string(1000, '\x55')),
         header("truncated: 1000 sample bytes, 2048 declared", true, true, true, true)},
        {"shorter than the header", whole.substr(0, 20),
         header("shorter than the 32-byte header (20 bytes)", true, true, true, false)},
        // Without the signature, check and convert take it for a sound
        // file of another kind.
        {"bad signature", foreign,
         header("not a .WVE file: the signature is not \"ALawSoundFile**\"", false, true, false, false)},
        {"bad version", version, header("the version is 4112, not 4111", true, true, true, false)},
        // decode and convert take the declared samples of such a file.
        {"trailing bytes", whole + "abc", header("3 bytes follow the 2048 declared samples", true, false, false, true)},
    };
    // Found by its place: "shorter than the header" has to stay the second case of the list above.
    c[1].runs.push_back(
        {{"report", "-o", "-", "f.WVE"}, 2, Err, "wve: f.WVE: shorter than the 32-byte header (20 bytes)"});
    const std::string noDir = "not a directory; an output directory must exist";
    // The message repeats the argument as it was typed, with its slash or without. "plain/" is
    // there but is a file, so it is not enough that the name exists.
    c.push_back({"a missing output directory", whole,
                 {{{"convert", "-o", "none/", "f.WVE"}, 1, Err, "wve: none/: " + noDir},
                  {{"convert", "-d", "none", "f.WVE"}, 1, Err, "wve: none: " + noDir},
                  {{"decode", "-o", "none/", "f.WVE"}, 1, Err, "wve: none/: " + noDir},
                  {{"decode", "-d", "none", "f.WVE"}, 1, Err, "wve: none: " + noDir},
                  {{"report", "-o", "none/", "f.WVE"}, 1, Err, "wve: none/: " + noDir},
                  {{"decode", "-o", "plain/", "f.WVE"}, 1, Err, "wve: plain/: " + noDir}}});
    const std::string itself = "wve: f.WVE: the output f.WVE is the input";
    // Opening the output would empty the input before it was read, so the commands must refuse
    // first; the test compares the file's bytes afterwards.
    c.push_back({"the output is the input", whole,
                 {{{"convert", "-o", "f.WVE", "f.WVE"}, 2, Err, itself},
                  {{"decode", "-o", "f.WVE", "f.WVE"}, 2, Err, itself},
                  {{"report", "-o", "f.WVE", "f.WVE"}, 2, Err, itself}}});
    c.push_back({"not there", "",
                 {{{"info", "f.WVE"}, 2, Err, "wve: f.WVE: cannot be read: No such file or directory"},
                  {{"decode", "f.WVE"}, 2, Err, "wve: f.WVE: cannot be read: No such file or directory"},
                  {{"set", "-r", "2", "f.WVE"}, 2, Err, "wve: f.WVE: cannot be read: No such file or directory"},
                  {{"check", "f.WVE"}, 2, Err, "wve: f.WVE: cannot be read: No such file or directory"},
                  {{"convert", "f.WVE"}, 2, Err, "wve: f.WVE: cannot be read: No such file or directory"},
                  {{"report", "-o", "-", "f.WVE"}, 2, Err, "wve: f.WVE: cannot be read: No such file or directory"}}});
    return c;
}

bool hasLine(const std::string &text, const std::string &line)
{
    // The line break put in front lets the first line match too. Only whole lines count, blanks
    // included: info's "  problem: " does not match the deeper "    problem: " of check.
    return ("\n" + text).find("\n" + line + "\n") != std::string::npos;
}

TEST(Problems, OneTextFromEveryCommand)
{
    for (const Case &c : cases()) {
        for (const Step &r : c.runs) {
            // Uses the first two arguments, so each step needs at least two.
            SCOPED_TRACE(std::string(c.condition) + ": wve " + r.args[0] + " " + r.args[1]);
            // A new folder for each step, so what one command leaves behind cannot help or hide
            // the next.
            TempDir dir;
            if (!c.file.empty())
                put(dir.at("f.WVE"), c.file);
            put(dir.at("plain"), "a file, not a directory");
            const Result res = wveRun(r.args, dir.path);
            EXPECT_EQ(res.code, r.code) << res.err;
            EXPECT_TRUE(hasLine(r.stream == Out ? res.out : res.err, r.want)) << res.out << res.err;
            if (!c.file.empty()) {
                // A refused command must leave its input byte for byte as it was, also set, which
                // changes files in place.
                EXPECT_EQ(sndpack::slurp(dir.at("f.WVE")), c.file);
            }
            // Nothing may be left at these names after a refusal, nor may a command create the
            // missing directory. A step with a new output name needs that name added here.
            for (const char *made : {"x.wav", "x.WVE", "r.html", "none"})
                EXPECT_FALSE(std::filesystem::exists(dir.at(made))) << made;
        }
    }
}

// info --json lists the same texts as its plain output.
TEST(Problems, JsonListsTheSameText)
{
    TempDir dir;
    put(dir.at("f.WVE"), wveFile(2048, std::string(1000, '\x55')));
    const Result r = wveRun({"info", "--json", "f.WVE"}, dir.path);
    EXPECT_EQ(r.code, 2);
    // The brackets on both sides mean that this is the only problem listed.
    EXPECT_NE(r.out.find("\"problems\":[\"truncated: 1000 sample bytes, 2048 declared\"]"), std::string::npos)
        << r.out;
}

}  // namespace
