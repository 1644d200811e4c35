// Batches run by several jobs: the same outputs, lines and exit code as
// one job gives, and under a signal no scratch file of any job left.
#include <algorithm>
#include <csignal>
#include <filesystem>

#include "wve_tool_run.h"

using namespace wvetest;

namespace {

namespace fs = std::filesystem;

// Every file under dir with its bytes, by relative name.
std::vector<std::pair<std::string, std::string>> contents(const std::string &dir)
{
    std::vector<std::pair<std::string, std::string>> v;
    for (auto &e : fs::recursive_directory_iterator(dir))
        v.emplace_back(e.path().lexically_relative(dir).string(),
                       e.is_regular_file() ? sndpack::slurp(e.path().string()) : std::string("(dir)"));
    std::sort(v.begin(), v.end());
    return v;
}

std::vector<std::string> scratchFiles(const std::string &dir)
{
    std::vector<std::string> v;
    for (auto &e : fs::recursive_directory_iterator(dir))
        if (e.path().filename().string().find(".wve-partial-") != std::string::npos)
            v.push_back(e.path().string());
    return v;
}

// A set of inputs in dir: the first the longest, so that the others end
// before it; two collisions (case only, and one name from two folders
// into -d); a damaged file, a truncated one, a missing one, and one
// whose reads fail (the fault library, armed by name).
std::vector<std::string> mixedSet(TempDir &d)
{
    mkdir(d.at("a").c_str(), 0755);
    mkdir(d.at("b").c_str(), 0755);
    mkdir(d.at("out").c_str(), 0755);
    std::vector<std::string> names;
    auto put = [&](const std::string &name, const Bytes &b) {
        sndpack::writeBytes(d.at(name), b);
        names.push_back(name);
    };
    put("long.wav", wavFile(44100, 16, sine16(44100, 300, 0.7, 44100 * 3)));
    for (int i = 0; i < 12; i++)
        put("s" + std::to_string(i) + ".wav",
            wavFile(i % 2 ? 22050 : 11025, i % 3 ? 16 : 8,
                    i % 3 ? sine16(i % 2 ? 22050 : 11025, 200 + 50 * i, 0.5, 800 + 300 * i)
                          : Bytes(900 + 100 * i, (uint8_t)(0x40 + i))));
    put("Same.wav", wavFile(22050, 16, sine16(22050, 500, 0.4, 3000)));
    put("same.WAV", wavFile(22050, 16, Bytes(2000, 0)));
    put("a/1.wav", wavFile(11025, 16, sine16(11025, 700, 0.3, 2000)));
    put("b/1.wav", wavFile(11025, 16, sine16(11025, 900, 0.3, 2000)));
    put("damaged.wav", Bytes{'R', 'I', 'F', 'F', 0, 1, 0, 0, 'W', 'A', 'V', 'E', 'j', 'u', 'n', 'k'});
    Bytes cut = wavFile(22050, 16, Bytes(4000, 0x11));
    cut.resize(cut.size() - 1000);
    put("cut.wav", cut);
    names.push_back("missing.wav");
    put("eio.wav", wavFile(22050, 16, sine16(22050, 440, 0.5, 5000)));
    for (int i = 12; i < 20; i++)
        put("t" + std::to_string(i) + ".wav", wavFile(22050, 16, sine16(22050, 100 + 40 * i, 0.6, 500 + 97 * i)));
    return names;
}

Result runWithFault(const std::vector<std::string> &args, const std::string &dir)
{
    return sndpack::run(wveProgram(), args, dir, [] { preloadFault(WVE_FAULTIO, "eio.wav", "read", 2); });
}

// Four jobs against one, into -d and beside the inputs, each run in a
// fresh copy of the set: the same files byte for byte, the same lines on
// each stream in the same order, the same exit code. Four-job runs are
// repeated, since the order in which files end differs from run to run.
TEST(Batch, FourJobsGiveWhatOneGives)
{
    for (bool intoDir : {true, false}) {
        auto run = [&](const char *jobs) {
            TempDir d;
            std::vector<std::string> args = {"convert", "-j", jobs};
            std::vector<std::string> names = mixedSet(d);
            args.insert(args.end(), names.begin(), names.end());
            if (intoDir)
                args.insert(args.end(), {"-d", "out"});
            Result r = runWithFault(args, d.path);
            return std::make_pair(r, contents(d.path));
        };
        const auto one = run("1");
        EXPECT_EQ(one.first.code, 2);
        // Each kind of failure is there, and the inputs that collide.
        for (const char *e : {"wve: damaged.wav: not a sound file", "wve: cut.wav: truncated",
                              "wve: missing.wav: cannot be read: No such file", "wve: eio.wav: cannot read",
                              "wve: same.WAV: its output"})
            EXPECT_NE(one.first.err.find(e), std::string::npos) << e << "\n" << one.first.err;
        EXPECT_EQ(intoDir, one.first.err.find("wve: b/1.wav: its output") != std::string::npos) << one.first.err;
        for (int k = 0; k < 3; k++) {
            const auto four = run("4");
            EXPECT_EQ(four.first.code, one.first.code);
            EXPECT_EQ(four.first.out, one.first.out);
            EXPECT_EQ(four.first.err, one.first.err);
            EXPECT_TRUE(four.second == one.second) << "the files differ, into -d: " << intoDir;
        }
    }
}

// check (its table and --json) and report with four jobs against one, on
// the same set and .WVE files made of it, a damaged one among them, with a
// limit that fails some: the same text on each stream, the same page, the
// same exit code.
TEST(Batch, CheckAndReportGiveWhatOneGives)
{
    TempDir d;
    std::vector<std::string> names = mixedSet(d);
    ASSERT_EQ(wveRun({"convert", "-q", "-j", "1", "long.wav", "s1.wav", "s2.wav", "-d", "out"}, d.path).code, 0);
    sndpack::writeBytes(d.at("out/bad.WVE"), Bytes{'A', 'L', 'a', 'w', 0, 1, 2});
    for (const char *w : {"out/long.WVE", "out/bad.WVE", "out/s1.WVE"})
        names.insert(names.begin() + 3, w);
    auto run = [&](std::vector<std::string> args, const char *jobs) {
        args.insert(args.end(), {"-j", jobs, "--max-seconds", "0.5"});
        args.insert(args.end(), names.begin(), names.end());
        return runWithFault(args, d.path);
    };
    for (std::vector<std::string> cmd : {std::vector<std::string>{"check"}, {"check", "--json"}}) {
        const Result one = run(cmd, "1");
        EXPECT_EQ(one.code, 2);
        EXPECT_NE(one.out.find("max-seconds"), std::string::npos) << one.out;
        EXPECT_NE(one.err.find("wve: eio.wav: "), std::string::npos) << one.err;
        for (int k = 0; k < 3; k++) {
            const Result four = run(cmd, "4");
            EXPECT_EQ(four.code, one.code);
            EXPECT_EQ(four.out, one.out) << cmd.size();
            EXPECT_EQ(four.err, one.err);
        }
    }
    const Result one = run({"report", "-o", "one.html"}, "1");
    EXPECT_EQ(one.code, 2);
    const std::string page = sndpack::slurp(d.at("one.html"));
    EXPECT_NE(page.find("long.WVE"), std::string::npos);
    for (int k = 0; k < 2; k++) {
        const Result four = run({"report", "-o", "four.html"}, "4");
        EXPECT_EQ(four.code, one.code);
        EXPECT_EQ(four.err, one.err);
        EXPECT_EQ(differ(sndpack::slurp(d.at("four.html")), page), "");
    }
}

// -j takes a number of jobs; 0 and words are usage errors, nothing done.
TEST(Batch, JobsOption)
{
    TempDir d;
    sndpack::writeBytes(d.at("a.wav"), wavFile(22050, 16, Bytes(2000, 0)));
    for (const char *bad : {"0", "x", "", "-1", "2x", "100000"}) {
        Result r = wveRun({"convert", "-j", bad, "a.wav"}, d.path);
        EXPECT_EQ(r.code, 1) << bad;
        EXPECT_NE(r.err.find("-j takes a number of jobs"), std::string::npos) << r.err;
    }
    EXPECT_FALSE(fs::exists(d.at("a.WVE")));
    EXPECT_EQ(wveRun({"convert", "-q", "--jobs=3", "a.wav"}, d.path).code, 0);
    EXPECT_TRUE(fs::exists(d.at("a.WVE")));
}

// A signal while four jobs each hold a scratch file (their inputs are
// pipes that stop mid-file): every scratch file is removed, the outputs
// finished before it are whole, the run ends by the signal. Then the
// same at arbitrary moments of a batch of short files.
TEST(Batch, SignalLeavesNoScratchFile)
{
    TempDir d;
    signal(SIGPIPE, SIG_IGN);
    const Bytes shortOne = wavFile(22050, 16, sine16(22050, 440, 0.5, 2205));
    std::vector<std::string> args = {"convert", "-q", "-j", "4"};
    for (int i = 0; i < 6; i++) {
        sndpack::writeBytes(d.at("r" + std::to_string(i) + ".wav"), shortOne);
        args.push_back("r" + std::to_string(i) + ".wav");
    }
    // Held open for writing here, so that the tool's opens never wait.
    std::vector<int> pipes;
    const Bytes streamed = wavFile(22050, 16, Bytes(40000, 0x11), kStreamed);
    for (int i = 0; i < 4; i++) {
        const std::string p = d.at("p" + std::to_string(i) + ".wav");
        ASSERT_EQ(mkfifo(p.c_str(), 0600), 0);
        int fd = open(p.c_str(), O_RDWR);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(write(fd, streamed.data(), 100), 100);
        pipes.push_back(fd);
        args.push_back("p" + std::to_string(i) + ".wav");
    }
    TempDir alone;
    sndpack::writeBytes(alone.at("r.wav"), shortOne);
    ASSERT_EQ(wveRun({"convert", "-q", "r.wav"}, alone.path).code, 0);
    const std::string want = sndpack::slurp(alone.at("r.WVE"));
    Child conv([&] { execIn(d.path, wveProgram(), args, "wve"); });
    bool all = false;
    for (int i = 0; i < 500 && !all; i++, usleep(10000))
        all = scratchFiles(d.path).size() == 4;
    EXPECT_TRUE(all) << "four jobs at once";
    kill(conv.pid(), SIGTERM);
    ChildRun r = conv.wait();
    EXPECT_EQ(r.signal, SIGTERM) << r.err;
    for (int fd : pipes)
        close(fd);
    EXPECT_EQ(scratchFiles(d.path), std::vector<std::string>{});
    for (int i = 0; i < 6; i++)
        EXPECT_EQ(differ(sndpack::slurp(d.at("r" + std::to_string(i) + ".WVE")), want), "") << i;
    for (int i = 0; i < 4; i++)
        EXPECT_FALSE(fs::exists(d.at("p" + std::to_string(i) + ".WVE")));

    TempDir many;
    std::vector<std::string> batch = {"convert", "-q", "-j", "4"};
    for (int i = 0; i < 300; i++) {
        sndpack::writeBytes(many.at("m" + std::to_string(i) + ".wav"), shortOne);
        batch.push_back("m" + std::to_string(i) + ".wav");
    }
    for (int round = 0; round < 4; round++) {
        for (auto &e : fs::directory_iterator(many.path))
            if (e.path().extension() == ".WVE")
                fs::remove(e.path());
        Child c([&] { execIn(many.path, wveProgram(), batch, "wve"); });
        usleep(2000 + 4000 * round);
        kill(c.pid(), round % 2 ? SIGINT : SIGTERM);
        ChildRun cr = c.wait();
        EXPECT_TRUE(cr.signal != 0 || cr.code == 0) << cr.err;
        EXPECT_EQ(scratchFiles(many.path), std::vector<std::string>{}) << round;
        for (auto &e : fs::directory_iterator(many.path)) {
            if (e.path().extension() == ".WVE") {
                EXPECT_EQ(differ(sndpack::slurp(e.path().string()), want), "") << e.path().filename();
            }
        }
    }
}

}  // namespace
