// wve check on a whole set of files: the set's line and its figures in
// each JSON row, the limits of the set (the deviation from the median,
// the spread, the total bytes), the row of a file that cannot be read,
// and when the rows come out.
#include <chrono>
#include <cmath>
#include <fcntl.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

#include "childrun.h"
#include "speechlike.h"
#include "wve_tool_run.h"

using namespace wvetest;

namespace {



// The rows of check --json, its array checked whole.
std::vector<std::string> rows(const std::string &out)
{
    EXPECT_EQ(out.substr(0, 2), "[\n") << out;
    EXPECT_EQ(out.substr(out.size() - 3), "\n]\n") << out;
    return jsonRows(out);
}

// The set: ten files of speech-like sound at -20 +- 0.3 dBFS and the
// eleventh at -26, each its own seed; gain (dB) applied to all of them.
// Each file's level is set from its level as check measures it, so the
// set's median and spread are known.
const char *const kNames[] = {"p01.wav", "p02.wav", "p03.wav", "p04.wav", "p05.wav", "p06.wav",
                              "p07.wav", "p08.wav", "p09.wav", "p10.wav", "far.wav"};
const double kTargets[] = {-20.3, -19.7, -20.1, -19.9, -20.2, -19.8, -20.0, -20.25, -19.75, -20.05, -26};

std::vector<std::string> makeSet(TempDir &dir, double gain)
{
    std::vector<std::string> args = {"check", "--json"};
    std::vector<std::vector<float>> sound;
    for (size_t i = 0; i < std::size(kNames); i++) {
        sound.push_back(speechlike::make(8000, 1.5, 0.25, (uint32_t)i + 1));
        sndpack::writeBytes(dir.at(kNames[i]), wav16(8000, sound[i]));
        args.push_back(kNames[i]);
    }
    const Result r = wveRun(args, dir.path);
    const std::vector<std::string> o = rows(r.out);
    EXPECT_EQ(o.size(), std::size(kNames)) << r.out;
    for (size_t i = 0; i < o.size(); i++) {
        const double g = std::pow(10, (kTargets[i] + gain - num(o[i], "active_level_db")) / 20);
        for (float &x : sound[i])
            x = (float)(x * g);
        sndpack::writeBytes(dir.at(kNames[i]), wav16(8000, sound[i]));
    }
    args.erase(args.begin(), args.begin() + 2);
    return args;
}

std::vector<std::string> with(std::vector<std::string> head, const std::vector<std::string> &tail)
{
    head.insert(head.end(), tail.begin(), tail.end());
    return head;
}

// Only the file 6 dB from the others fails max-level-deviation 3, the same
// with every file 6 dB quieter; the set's figures in every row and in the
// line after the text rows.
TEST(SetFigures, DeviationFailsTheFarFileWhateverTheCommonGain)
{
    for (double gain : {0.0, -6.0}) {
        SCOPED_TRACE(gain);
        TempDir dir;
        const std::vector<std::string> files = makeSet(dir, gain);
        Result r = wveRun(with({"check", "--json", "--max-level-deviation", "3"}, files), dir.path);
        EXPECT_EQ(r.code, 2) << r.err;
        const std::vector<std::string> o = rows(r.out);
        ASSERT_EQ(o.size(), files.size()) << r.out;
        const double median = -20.05 + gain;   // the sixth of the eleven levels
        for (size_t i = 0; i < o.size(); i++) {
            EXPECT_EQ(field(o[i], "file"), "\"" + files[i] + "\"");
            const std::string set = field(o[i], "set");
            EXPECT_EQ(field(set, "files"), "11");
            EXPECT_EQ(field(set, "levels"), "11");
            EXPECT_NEAR(num(set, "median_level_db"), median, 0.02);
            EXPECT_NEAR(num(set, "lowest_level_db"), -26 + gain, 0.02);
            EXPECT_NEAR(num(set, "highest_level_db"), -19.7 + gain, 0.02);
            EXPECT_NEAR(num(set, "spread_db"), 6.3, 0.03);
            EXPECT_NEAR(num(set, "deviation_db"), kTargets[i] + 20.05, 0.03) << o[i];
            EXPECT_EQ(field(field(set, "farthest"), "file"), "\"far.wav\"");
            const bool far = files[i] == "far.wav";
            EXPECT_EQ(field(o[i], "pass"), far ? "false" : "true") << o[i];
            if (far) {
                EXPECT_NE(field(o[i], "problems").find("max-level-deviation: the active level -" +
                                                       std::to_string(26 - (int)gain) + "."),
                          std::string::npos)
                    << o[i];
            }
        }
        // A common gain of -6 dB moves every figure alike, but no verdict.
        r = wveRun(with({"check", "--max-level-deviation", "3"}, files), dir.path);
        EXPECT_EQ(r.code, 2);
        const std::string last = r.out.substr(r.out.rfind('\n', r.out.size() - 2) + 1);
        EXPECT_EQ(last.rfind("set: 11 files, median level -" + std::to_string(20 - (int)gain) + ".", 0), 0u) << last;
        EXPECT_NE(last.find(" dB, spread 6."), std::string::npos) << last;
        EXPECT_NE(last.find(", farthest far.wav -5.9"), std::string::npos) << last;
        EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 1 + 11 + 1 + 1) << r.out;   // head, rows, problem, set
        EXPECT_EQ(wveRun(with({"check", "--max-level-deviation", "6.5"}, files), dir.path).code, 0);
    }
}

// The spread and the total bytes fail the whole set: every row names
// them, by option and by limits file; at the limit the set passes.
TEST(SetFigures, SpreadAndTotalBytesFailEveryRow)
{
    TempDir dir;
    std::vector<std::string> files = makeSet(dir, 0);
    files.resize(3);   // -20.3, -19.7, -20.1: a spread of 0.6
    files.push_back("far.wav");
    const Result all = wveRun(with({"check", "--json"}, files), dir.path);
    const uint64_t total = std::stoull(field(rows(all.out)[0], "total_bytes"));
    uint64_t sum = 0;
    for (auto &o : rows(all.out))
        sum += std::stoull(field(o, "bytes"));
    EXPECT_EQ(total, sum);
    const std::string conf = "max-level-spread = 6\n";
    sndpack::writeBytes(dir.at("set.conf"), Bytes(conf.begin(), conf.end()));
    struct Case {
        std::vector<std::string> limits;
        const char *problem;   // in every row, or nullptr: all pass
    };
    for (const Case &c : {
             Case{{"--max-level-spread", "6.4"}, nullptr},
             Case{{"--max-level-spread", "6.2"}, "max-level-spread: the set's active levels spread 6.3"},
             Case{{"--limits", "set.conf"}, "max-level-spread: the set's active levels spread 6.3"},
             Case{{"--max-total-bytes", std::to_string(total)}, nullptr},
             Case{{"--max-total-bytes", std::to_string(total - 1)},
                  "max-total-bytes: the set's "},
         }) {
        SCOPED_TRACE(c.limits[1]);
        const Result r = wveRun(with(with({"check", "--json"}, c.limits), files), dir.path);
        EXPECT_EQ(r.code, c.problem ? 2 : 0) << r.out;
        for (const std::string &o : rows(r.out)) {
            EXPECT_EQ(field(o, "pass"), c.problem ? "false" : "true") << o;
            if (c.problem) {
                EXPECT_NE(field(o, "problems").find(c.problem), std::string::npos) << o;
            }
        }
    }
}

// A file that cannot be read is a row of its name, verdict and problems,
// within the one array; the set's figures are those of the files read,
// and a limit of the set names itself in its row too.
TEST(SetFigures, UnreadableFileRowInTheArray)
{
    TempDir dir;
    sndpack::writeBytes(dir.at("a.wav"), wav16(8000, speechlike::make(8000, 1, 0.25, 3)));
    sndpack::writeBytes(dir.at("junk.wav"), Bytes(100, 'x'));
    const Result r = wveRun({"check", "--json", "--max-total-bytes", "100", "a.wav", "missing.wav", "junk.wav"},
                            dir.path);
    EXPECT_EQ(r.code, 2);
    const std::vector<std::string> o = rows(r.out);
    ASSERT_EQ(o.size(), 3u) << r.out;
    EXPECT_EQ(field(field(o[0], "set"), "files"), "3");
    EXPECT_EQ(field(field(o[0], "set"), "levels"), "1");
    EXPECT_EQ(field(field(o[0], "set"), "total_bytes"), field(o[0], "bytes"));
    EXPECT_EQ(field(field(o[0], "set"), "farthest"), "[]");   // one level: none farther than another
    const std::string tooMany = "\"max-total-bytes: the set's " + field(o[0], "bytes") + " bytes are more than 100\"";
    EXPECT_EQ(o[1], "{\"file\":\"missing.wav\",\"pass\":false,\"problems\":[\"cannot be read: No such file or "
                    "directory\"," + tooMany + "]}");
    EXPECT_EQ(field(o[2], "seconds"), "");
    EXPECT_EQ(field(o[2], "set"), "");
    EXPECT_EQ(field(o[2], "pass"), "false");
    const Result t = wveRun({"check", "a.wav", "missing.wav"}, dir.path);
    EXPECT_NE(t.out.find("\nset: 2 files (1 with an active level), median level "), std::string::npos) << t.out;
}

// The rows in the order of the files, whatever the jobs; without a limit
// of the set a row comes out as soon as its file is measured, with one
// only once the last file is. The second file is a pipe written only
// after the first row is looked for.
TEST(SetFigures, RowsWaitForTheSetOnlyWithASetLimit)
{
    TempDir dir;
    std::vector<std::string> files = makeSet(dir, 0);
    const Result r = wveRun(with({"check", "-j", "4", "--max-level-spread", "10"}, files), dir.path);
    size_t at = 0;
    for (const std::string &f : files) {
        const size_t next = r.out.find("  " + f + "\n", at);
        ASSERT_NE(next, std::string::npos) << f << " in order in\n" << r.out;
        at = next;
    }
    const Bytes wav = sndpack::readBytes(dir.at("p01.wav"));
    for (bool setLimit : {false, true}) {
        SCOPED_TRACE(setLimit);
        const std::string name = setLimit ? "q2.wav" : "p2.wav";
        const std::string pipe = dir.at(name), out = dir.at(setLimit ? "q.txt" : "p.txt");
        ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
        std::vector<std::string> args = {"check", "-j", "1", "p01.wav", name};
        if (setLimit)
            args.insert(args.begin() + 1, {"--max-level-deviation", "3"});
        Child c([&] {
            const int fd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            if (fd < 0 || dup2(fd, 1) < 0)
                _exit(127);
            execIn(dir.path, wveProgram(), args);
        });
        auto firstRow = [&] {
            const Bytes b = sndpack::readBytes(out);
            return std::string(b.begin(), b.end()).find("  p01.wav\n") != std::string::npos;
        };
        if (!setLimit) {
            bool seen = false;
            for (int i = 0; i < 1000 && !(seen = firstRow()); i++)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            EXPECT_TRUE(seen) << "the first row before the second file is written";
        }
        const int w = open(pipe.c_str(), O_WRONLY);   // once check is at the second file
        ASSERT_GE(w, 0);
        if (setLimit) {
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            EXPECT_FALSE(firstRow()) << "a row before the set is measured";
        }
        EXPECT_EQ(write(w, wav.data(), wav.size()), (ssize_t)wav.size());
        close(w);
        const ChildRun end = c.wait();
        EXPECT_EQ(end.code, 0) << end.err;
        EXPECT_TRUE(firstRow());
    }
}

// The page has the set's figures in each row's object, and its verdicts
// those of check.
TEST(SetFigures, ThePageHasTheSetAndItsVerdicts)
{
    TempDir dir;
    std::vector<std::string> files = makeSet(dir, 0);
    files.resize(2);
    files.push_back("far.wav");
    const Result r = wveRun(with({"report", "-o", "r.html", "--max-level-deviation", "3"}, files), dir.path);
    EXPECT_EQ(r.code, 2) << r.err;
    const Bytes b = sndpack::readBytes(dir.at("r.html"));
    const std::string page(b.begin(), b.end());
    size_t sets = 0;
    for (size_t at = 0; (at = page.find("\"set\":{\"files\":3,\"levels\":3,", at)) != std::string::npos; at++)
        sets++;
    EXPECT_EQ(sets, 3u);
    EXPECT_NE(page.find("max-level-deviation: the active level -26."), std::string::npos);
    EXPECT_NE(page.find("\"failing\":[\"active_level_db\",\"set.deviation_db\"]"), std::string::npos);
}

}  // namespace
