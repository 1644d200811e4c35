// What wve makes of hostile inputs and surroundings: samples no recording
// holds, limits files of every kind, a full or closed standard output, a
// small descriptor limit, names with control characters, endless devices,
// and read errors.
#include <cmath>
#include <cstring>
#include <fstream>
#include <regex>
#include <sys/resource.h>
#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include "speechlike.h"
#include "wve_tool_run.h"

using namespace wvetest;

namespace {

void writeText(const std::string &path, const std::string &s) { sndpack::writeBytes(path, Bytes(s.begin(), s.end())); }

// The number after "key": in a JSON object; NaN when it is missing or null.
double jsonNumber(const std::string &obj, const std::string &key)
{
    const size_t at = obj.find("\"" + key + "\":");
    if (at == std::string::npos || obj.compare(at + key.size() + 3, 4, "null") == 0)
        return NAN;
    return std::stod(obj.substr(at + key.size() + 3));
}

// The data of a mono 32-bit float WAV file of v.
Bytes floatData(const std::vector<float> &v)
{
    Bytes d;
    for (float x : v) {
        uint32_t u;
        std::memcpy(&u, &x, 4);
        for (int k = 0; k < 4; k++)
            d.push_back((uint8_t)(u >> (8 * k)));
    }
    return d;
}

void writeFloatWav(const std::string &path, uint32_t rate, const std::vector<float> &v)
{
    Bytes b = wavFile(rate, 32, floatData(v));
    b[20] = 3;   // IEEE float
    sndpack::writeBytes(path, b);
}

}  // namespace

// One finite sample far beyond full scale is made full scale, as an
// infinite one is: check names it and fails, its figures stay those of
// the speech, and --level sets the speech to the level asked.
TEST(WveInputs, SamplesBeyondAnyRecording)
{
    TempDir dir;
    const std::vector<float> speech = speechlike::make(16000, 2.0, 0.3);
    writeFloatWav(dir.at("clean.wav"), 16000, speech);
    Result r = wveRun({"check", "--json", "clean.wav"}, dir.path);
    ASSERT_EQ(r.code, 0) << r.err;
    const double level = jsonNumber(r.out, "active_level_db"), peak = jsonNumber(r.out, "peak_db");
    ASSERT_FALSE(std::isnan(level)) << r.out;

    struct Case {
        float value;
        int wild;   // samples counted as beyond any recording
    };
    for (const Case &c : {Case{1e30f, 1}, Case{-1e30f, 1}, Case{3.4e38f, 1}, Case{1001.0f, 1}, Case{900.0f, 0}}) {
        SCOPED_TRACE(c.value);
        std::vector<float> v = speech;
        v[12345] = c.value;
        writeFloatWav(dir.at("odd.wav"), 16000, v);
        r = wveRun({"check", "--json", "--no-defaults", "odd.wav"}, dir.path);
        if (!c.wild) {   // within the bound: as loud as it says
            EXPECT_EQ(r.code, 0) << r.out;
            EXPECT_GT(jsonNumber(r.out, "peak_db"), 40) << r.out;
            continue;
        }
        EXPECT_EQ(r.code, 2) << r.out;
        EXPECT_NE(r.out.find("\"pass\":false"), std::string::npos) << r.out;
        EXPECT_NE(r.out.find("\"1 sample is beyond 1000 times full scale (made full scale)\""), std::string::npos)
            << r.out;
        EXPECT_NEAR(jsonNumber(r.out, "active_level_db"), level, 0.1) << r.out;
        EXPECT_LE(jsonNumber(r.out, "peak_db"), std::max(peak, 1.0)) << r.out;

        r = wveRun({"convert", "odd.wav", "--level", "-19.1", "-o", "odd.WVE"}, dir.path);
        ASSERT_EQ(r.code, 0) << r.err;
        EXPECT_NE(r.out.find(", 1 beyond 1000 times full scale (made full scale)"), std::string::npos) << r.out;
        r = wveRun({"check", "--json", "odd.WVE"}, dir.path);
        EXPECT_NEAR(jsonNumber(r.out, "active_level_db"), -19.1, 0.3) << r.out;
    }
}

// A failed write to standard output or standard error, on a device that
// is always full or on a full file system, fails the run with the error
// named, whatever the command printed; without the failure each run
// here exits 0.
TEST(WveInputs, WriteErrorsOnStandardStreams)
{
    TempDir dir;
    sndpack::writeBytes(dir.at("a.wav"), wavFile(8000, 16, sine16(8000, 440, 0.3, 16000)));
    ASSERT_EQ(wveRun({"convert", "-q", "a.wav"}, dir.path).code, 0);
    std::vector<std::string> many = {"check", "--json"};
    for (int i = 0; i < 200; i++)   // more than one buffer of text
        many.push_back("a.wav");

    // A full file system: a small one of its own, filled up, where the
    // test may mount one; else /dev/full alone.
    std::string full;
    const std::string mnt = dir.at("mnt");
    ASSERT_EQ(mkdir(mnt.c_str(), 0700), 0);
    std::string why;
    if (geteuid() != 0)
        why = "mounts need root";
    else if (unshare(CLONE_NEWNS) != 0 || mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        why = std::string("no private mount namespace here: ") + strerror(errno);
    else if (mount("none", mnt.c_str(), "tmpfs", 0, "size=64k") != 0)
        why = std::string("no tmpfs here: ") + strerror(errno);
    struct Unmount {
        std::string at;
        ~Unmount()
        {
            if (!at.empty())
                umount2(at.c_str(), MNT_DETACH);
        }
    } unmount;
    if (why.empty()) {
        unmount.at = mnt;
        full = mnt + "/res.txt";
        int fd = open((mnt + "/filler").c_str(), O_WRONLY | O_CREAT, 0600);
        ASSERT_GE(fd, 0);
        static const char block[4096] = {};
        while (write(fd, block, sizeof block) > 0) {
        }
        close(fd);
    }

    struct Case {
        std::vector<std::string> args;
        int stream;   // the one that fails
    };
    const std::vector<Case> cases = {
        {{"info", "a.WVE"}, 1},
        {{"info", "--json", "a.WVE"}, 1},
        {{"check", "a.wav"}, 1},
        {many, 1},
        {{"--help"}, 1},
        {{"convert", "a.wav", "-o", "b.WVE"}, 1},
        {{"decode", "a.WVE", "-o", "-"}, 1},
        {{"decode", "a.WVE", "-o", "b.wav"}, 1},
        {{"decode", "a.WVE", "-o", "-"}, 2},
    };
    for (const std::string &target : {std::string("/dev/full"), full}) {
        if (target.empty())
            continue;
        for (const Case &c : cases) {
            SCOPED_TRACE(target + " " + std::to_string(c.stream) + " " + c.args[0] + " " + c.args.back());
            Result r = sndpack::run(wveProgram(), c.args, dir.path, [&] {
                int fd = open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
                if (fd < 0 || (c.stream == 2 && dup2(open("/dev/null", O_WRONLY), 1) < 0))
                    _exit(127);
                dup2(fd, c.stream);
            });
            EXPECT_EQ(r.code, 2) << r.err;
            if (c.stream == 1) {
                EXPECT_NE(r.err.find("wve: "), std::string::npos) << r.err;
                EXPECT_NE(r.err.find("No space left on device"), std::string::npos) << r.err;
            }
        }
    }
    if (full.empty())
        GTEST_SKIP() << "only /dev/full was tried: " << why;
}

// A limits file of every kind that is none: refused with the file (and
// the line) named, as a usage error; a pipe of bounded size and a file
// that starts with a byte-order mark are read.
TEST(WveInputs, LimitsFiles)
{
    TempDir dir;
    sndpack::writeBytes(dir.at("a.wav"), wavFile(8000, 16, sine16(8000, 440, 0.3, 8000)));   // 1 s
    ASSERT_EQ(mkdir(dir.at("folder").c_str(), 0700), 0);
    std::string big(2 << 20, '#');
    big[big.size() / 2] = '\n';
    writeText(dir.at("big.conf"), big);
    const std::string sh = "/bin/sh", wve = "'" + wveProgram() + "'";

    struct Case {
        std::string text;   // site.conf's, when the command names it
        std::vector<std::string> args;
        int code;
        std::string message;   // on standard error, or in the output for exit 2
    };
    const std::string tooLong = "max-seconds: 1.000 s is longer than 0.500 s";
    const std::vector<Case> cases = {
        {"max-seconds = 0x10\n", {}, 1, "site.conf:1: max-seconds takes a number of seconds, not '0x10'"},
        {"max-level = 0x1p3\n", {}, 1, "site.conf:1: max-level takes a number of dB from -200 to 200"},
        {"max-lead = nan\n", {}, 1, "site.conf:1: max-lead takes a number of seconds"},
        {"", {"--max-seconds", "0x10"}, 1, "max-seconds takes a number of seconds, not '0x10'"},
        {"max-seconds = 5e-1\n", {}, 2, tooLong},
        {std::string("max-peak = 0\nmax-seconds = 3\0 = 0.5\n", 36), {}, 1, "site.conf:2: a NUL byte"},
        {std::string("# \0\n", 4), {}, 1, "site.conf:1: a NUL byte"},
        {"max-seconds = 3\n\nmax-seconds = 0.5\n", {}, 1, "site.conf:3: max-seconds is set on line 1 already"},
        {"\xEF\xBB\xBFmax-seconds = 0.5\n", {}, 2, tooLong},
        {"", {"--limits", "folder"}, 1, "folder: is a directory"},
        {"", {"--limits", "/dev/zero"}, 1, "/dev/zero: not a regular file or a pipe"},
        {"", {"--limits", "big.conf"}, 1, "big.conf: more than 1 MiB"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.message);
        std::vector<std::string> args = {"check", "a.wav"};
        if (!c.text.empty()) {
            writeText(dir.at("site.conf"), c.text);
            args.insert(args.end(), {"--limits", "site.conf"});
        }
        args.insert(args.end(), c.args.begin(), c.args.end());
        Result r = wveRun(args, dir.path);
        EXPECT_EQ(r.code, c.code) << r.out << r.err;
        EXPECT_NE((c.code == 1 ? r.err : r.out).find(c.message), std::string::npos) << r.out << r.err;
    }

    // Pipes: a short one is read, an endless one refused at the cap.
    Result r = runIo(sh, {"-c", "echo 'max-seconds = 0.5' | " + wve + " check --limits /dev/stdin a.wav"}, dir.path);
    EXPECT_EQ(r.code, 2) << r.err;
    EXPECT_NE(r.out.find(tooLong), std::string::npos) << r.out;
    r = runIo(sh, {"-c", "yes '# a comment' | " + wve + " check --limits /dev/stdin a.wav"}, dir.path);
    EXPECT_EQ(r.code, 1) << r.err;
    EXPECT_NE(r.err.find("/dev/stdin: more than 1 MiB"), std::string::npos) << r.err;

    // A read that fails is the error it is, not the end of the file.
    writeText(dir.at("site.conf"), "max-seconds = 3\n");
    r = sndpack::run(wveProgram(), {"check", "--limits", "site.conf", "a.wav"}, dir.path, [] { preloadFault(WVE_FAULTIO, "site.conf", "read", 1); });
    EXPECT_EQ(r.code, 1) << r.err;
    EXPECT_NE(r.err.find("site.conf: Input/output error"), std::string::npos) << r.err;

    // Memory that runs out while a file is read is an error naming it, not
    // its end: under the smallest data limit at which a one-line file is
    // read, one of nearly 1 MiB is not.
#if !defined(__SANITIZE_ADDRESS__)
    writeText(dir.at("site.conf"), "max-seconds = 3\n");
    std::string comments;
    for (int i = 0; i < 15000; i++)
        comments += "# " + std::string(60, 'x') + "\n";
    writeText(dir.at("long.conf"), comments);
    auto limited = [&](const std::string &file, rlim_t bytes) {
        // --max-seconds=x: a usage error once the file is read, before any input is
        return sndpack::run(wveProgram(), {"check", "--limits", file, "a.wav", "--max-seconds=x"}, dir.path, [bytes] {
            struct rlimit rl = {bytes, bytes};
            if (setrlimit(RLIMIT_DATA, &rl) != 0)
                _exit(127);
        });
    };
    rlim_t least = 0;
    for (rlim_t kib = 256; kib <= 65536 && !least; kib += 64)
        if (limited("site.conf", kib << 10).err.find("--max-seconds takes") != std::string::npos)
            least = kib << 10;
    ASSERT_NE(least, 0u);
    r = limited("long.conf", least);
    EXPECT_EQ(r.code, 1) << r.err;
    EXPECT_EQ(r.err, "wve: long.conf: " + std::string(strerror(ENOMEM)) + "\nTry 'wve check --help'.\n");
#endif
}

// Under a small descriptor limit the default -j runs no more jobs at once
// than there are descriptors for: every input converts, as with -j 1.
// The inputs are long enough that the jobs overlap, and names of one file
// so that they cost no room.
TEST(WveInputs, DescriptorLimitBoundsTheJobs)
{
    TempDir dir;
    Bytes data;
    for (uint32_t i = 0; i < 20 * 44100; i++)
        sndpack::put16(data, (unsigned)(int)lrint(8000 * sin(0.05 * i)) & 0xFFFF);
    sndpack::writeBytes(dir.at("t0.wav"), wavFile(44100, 16, data));
    std::vector<std::string> args = {"convert", "-q"};
    for (int i = 0; i < 40; i++) {
        const std::string name = "t" + std::to_string(i) + ".wav";
        if (i) {
            ASSERT_EQ(link(dir.at("t0.wav").c_str(), dir.at(name).c_str()), 0);
        }
        args.push_back(name);
    }
    ASSERT_EQ(wveRun({"convert", "-q", "t0.wav", "-o", "want.WVE"}, dir.path).code, 0);
    const std::string want = sndpack::slurp(dir.at("want.WVE"));
    for (int limit : {16, 12, 24}) {
        SCOPED_TRACE(limit);
        Result r = sndpack::run(wveProgram(), args, dir.path, [limit] {
            struct rlimit rl = {(rlim_t)limit, (rlim_t)limit};
            if (setrlimit(RLIMIT_NOFILE, &rl) != 0)
                _exit(127);
        });
        EXPECT_EQ(r.code, 0) << r.err;
        EXPECT_EQ(r.err, "");
        for (int i = 0; i < 40; i++) {
            const std::string out = dir.at("t" + std::to_string(i) + ".WVE");
            EXPECT_EQ(sndpack::slurp(out), want) << i;
            unlink(out.c_str());
        }
    }
}

// A name with control characters never makes a line of plain-text output
// nor reaches the terminal raw: each command's lines and messages show it
// escaped; JSON keeps its exact bytes, as JSON escapes them.
TEST(WveInputs, ControlCharactersInNames)
{
    TempDir dir;
    const std::string stem = "a\tb\nwve: fake\x1b[2J\r\x7f";
    const std::string plain = "a\\tb\\nwve: fake\\x1b[2J\\r\\x7f";
    sndpack::writeBytes(dir.at(stem + ".wav"), wavFile(8000, 16, sine16(8000, 440, 0.3, 8000)));
    struct Case {
        std::vector<std::string> args;
        bool err;          // the line is on standard error
        std::string want;  // the text the name is shown in
    };
    const std::vector<Case> cases = {
        {{"convert", stem + ".wav"}, false, plain + ".wav -> " + plain + ".WVE: 8000 samples"},
        {{"info", stem + ".WVE"}, false, plain + ".WVE: valid\n"},
        {{"check", "--no-defaults", stem + ".WVE"}, false, "pass  " + plain + ".WVE\n"},
        {{"decode", "-f", stem + ".WVE"}, false, plain + ".WVE -> " + plain + ".wav: 8192 samples"},
        {{"set", "-r", "2", stem + ".WVE"}, false, plain + ".WVE: repeats 2"},
        {{"info", stem + ".x"}, true, "wve: " + plain + ".x: cannot be read"},
        {{"check", stem + ".x"}, true, "wve: " + plain + ".x: cannot be read"},
        {{"convert", stem + ".x"}, true, "wve: " + plain + ".x: cannot be read: No such file"},
        {{"report", stem + ".x", "-o", "r.html"}, true, "wve: " + plain + ".x: "},
        {{"convert", stem + ".wav", "-o", "d/" + stem + "/"}, true, "wve: d/" + plain + "/: not a directory"},
        {{"info", "--js\non"}, true, "wve: unknown option '--js\\non'\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.args[0] + " " + c.want);
        Result r = wveRun(c.args, dir.path);
        const std::string &text = c.err ? r.err : r.out;
        EXPECT_NE(text.find(c.want), std::string::npos) << text;
        for (const std::string &s : {r.out, r.err}) {
            EXPECT_EQ(s.find('\t'), std::string::npos) << s;
            EXPECT_EQ(s.find('\x1b'), std::string::npos) << s;
            EXPECT_EQ(s.find("\nwve: fake"), std::string::npos) << s;
        }
    }
    // JSON: the bytes as they are, escaped as JSON escapes them.
    Result r = wveRun({"info", "--json", stem + ".WVE"}, dir.path);
    EXPECT_NE(r.out.find("{\"file\":\"a\\u0009b\\u000awve: fake\\u001b[2J\\u000d\x7f.WVE\""), std::string::npos)
        << r.out;
    r = wveRun({"check", "--json", stem + ".WVE"}, dir.path);
    EXPECT_NE(r.out.find("{\"file\":\"a\\u0009b\\u000awve: fake\\u001b[2J\\u000d\x7f.WVE\""), std::string::npos)
        << r.out;
}

// info and decode of a device or a pipe read a header and the samples it
// declares, then stop: a stream that goes on is refused for it, one that
// ends there is taken as the file it holds.
TEST(WveInputs, EndlessStreams)
{
    TempDir dir;
    sndpack::writeBytes(dir.at("a.wav"), wavFile(8000, 16, sine16(8000, 440, 0.3, 8000)));
    ASSERT_EQ(wveRun({"convert", "-q", "a.wav"}, dir.path).code, 0);
    ASSERT_EQ(wveRun({"decode", "-q", "a.WVE", "-o", "want.wav"}, dir.path).code, 0);
    const std::string want = sndpack::slurp(dir.at("want.wav"));
    const std::string wve = "'" + wveProgram() + "'";
    struct Case {
        std::string line;   // a shell command line
        int code;
        std::string out, err;   // found in standard output and standard error
    };
    const std::string more = "more data than the header declares";
    const std::vector<Case> cases = {
        {wve + " info /dev/zero", 2, "problem: not a .WVE file", ""},
        {wve + " info --json /dev/zero", 2, "\"valid\":false", ""},
        {wve + " decode /dev/zero -o z.wav", 2, "", "wve: /dev/zero: not a .WVE file"},
        {"cat a.WVE /dev/zero | " + wve + " info -", 2, "problem: " + more + "\n", ""},
        {"cat a.WVE /dev/zero | " + wve + " decode - -o z.wav", 2, "", "wve: -: " + more + "\n"},
        {"cat a.WVE a.WVE | " + wve + " info -", 2, "problem: " + more + "\n", ""},
        {"mkfifo p && { cat a.WVE /dev/zero > p & } && " + wve + " info p", 2, "problem: " + more, ""},
        {"mkfifo p && { cat a.WVE /dev/zero > p & } && " + wve + " decode p -o z.wav", 2, "", "wve: p: " + more},
        {"cat a.WVE | " + wve + " info -", 0, "-: valid\n", ""},
        {"cat a.WVE | " + wve + " decode - -o z.wav", 0, "- -> z.wav: 8192 samples", ""},
        {"mkfifo p && { cat a.WVE > p & } && " + wve + " decode p -o z.wav", 0, "p -> z.wav: 8192 samples", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.line);
        unlink(dir.at("p").c_str());
        unlink(dir.at("z.wav").c_str());
        Result r = sndpack::run("/bin/sh", {"-c", c.line}, dir.path, [] { alarm(60); });
        EXPECT_EQ(r.code, c.code) << r.err;
        EXPECT_NE(r.out.find(c.out), std::string::npos) << r.out;
        EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
        if (c.code == 0 && c.line.find("decode") != std::string::npos) {
            EXPECT_EQ(sndpack::slurp(dir.at("z.wav")), want);
        }
        if (c.code != 0) {
            EXPECT_FALSE(std::filesystem::exists(dir.at("z.wav")));
        }
    }
}

// decode of a pipe: a read that fails is reported, also the one after
// the declared samples that looks for more, and no output is made.
TEST(WveInputs, FailedReadOfAPipeIsReported)
{
    TempDir dir;
    sndpack::writeBytes(dir.at("a.wav"), wavFile(8000, 16, sine16(8000, 440, 0.3, 800)));
    ASSERT_EQ(wveRun({"convert", "-q", "a.wav"}, dir.path).code, 0);
    /* One write into the pipe, so that its reads are the header's, the
       samples' and the one after them. */
    ASSERT_LE(sndpack::slurp(dir.at("a.WVE")).size(), 4096u);
    const std::string line = "mkfifo p && { cat a.WVE > p & } && '" + wveProgram() + "' decode -q p -o z.wav";
    for (long at = 1; at <= 3; at++) {
        SCOPED_TRACE(at);
        unlink(dir.at("p").c_str());
        Result r = sndpack::run("/bin/sh", {"-c", line}, dir.path, [&] {
            alarm(60);
            preloadFault(WVE_FAULTIO, "p", "read", at);
        });
        EXPECT_EQ(r.code, 2);
        EXPECT_EQ(r.err, "wve: p: cannot read the input: Input/output error\n");
        EXPECT_FALSE(std::filesystem::exists(dir.at("z.wav")));
    }
}

// libsndfile's small reads of a header and its pieces of samples are
// gathered into reads of the file of 64 KiB, and its seeks make none: a
// check of a 4.5 MB file reads it in about 70, its figures those of a
// file read in one piece (standard input, spooled).
TEST(WveInputs, ReadsOfTheInputAreGathered)
{
    TempDir dir;
    sndpack::writeBytes(dir.at("big.wav"), wavFile(44100, 16, sine16(44100, 440, 0.4, 44100 * 50), kList));
    const std::vector<std::string> args = {"check", "--json", "--no-defaults", "big.wav"};
    Result r = sndpack::run(wveProgram(), args, dir.path, [] { preloadFault(WVE_FAULTIO, "big.wav", "none", 0, "counts"); });
    ASSERT_EQ(r.code, 0) << r.err;
    long reads = 0, seeks = 0;
    std::ifstream(dir.at("counts")) >> reads >> seeks;
    const long size = (long)std::filesystem::file_size(dir.at("big.wav"));
    EXPECT_LE(reads, size / 65536 + 12);
    EXPECT_LE(seeks, 2);
    Result piped = sndpack::run("/bin/sh", {"-c", "'" + wveProgram() + "' check --json --no-defaults - < big.wav"}, dir.path);
    ASSERT_EQ(piped.code, 0) << piped.err;
    EXPECT_EQ(piped.out, std::regex_replace(r.out, std::regex("\"big.wav\""), "\"-\""));
}

// A read of the input that fails, the first ones (the header's) among
// them, is reported as the error it is, never as a format problem or a
// short file; so is a seek.
TEST(WveInputs, ReadErrorIsReportedAsItself)
{
    TempDir dir;
    sndpack::writeBytes(dir.at("in.wav"), wavFile(22050, 16, sine16(22050, 440, 0.5, 30000), kList));
    Bytes stereo = wavFile(44100, 16, sine16(44100, 300, 0.4, 40000), kExtensible, 2);
    sndpack::writeBytes(dir.at("st.wav"), stereo);
    struct Case {
        std::vector<std::string> args;
        std::string file;
    };
    const std::vector<Case> cases = {
        {{"convert", "in.wav", "-o", "out.WVE"}, "in.wav"},
        {{"convert", "in.wav", "-o", "out.WVE", "--exact"}, "in.wav"},
        {{"convert", "st.wav", "-o", "out.WVE", "--level", "-20"}, "st.wav"},
        {{"check", "--no-defaults", "st.wav"}, "st.wav"},
    };
    for (const Case &c : cases) {
        auto faulty = [&](const char *op, long at) {
            return sndpack::run(wveProgram(), c.args, dir.path, [&] { preloadFault(WVE_FAULTIO, c.file, op, at, "counts"); });
        };
        Result r = faulty("none", 0);
        ASSERT_EQ(r.code, 0) << r.err;
        long reads = 0, seeks = 0;
        std::ifstream(dir.at("counts")) >> reads >> seeks;
        ASSERT_GT(reads, 3);
        for (const char *op : {"read", "seek"})
            for (long at = 1; at <= (op[0] == 'r' ? reads : seeks); at++) {
                SCOPED_TRACE(c.args[0] + " " + c.args.back() + " " + op + " " + std::to_string(at));
                unlink(dir.at("out.WVE").c_str());
                r = faulty(op, at);
                EXPECT_EQ(r.code, 2);
                const std::string why = op[0] == 'r' && at == 1 ? "cannot be read" : "cannot read";
                EXPECT_EQ(r.err, "wve: " + c.file + ": " + why + ": Input/output error\n");
                EXPECT_FALSE(std::filesystem::exists(dir.at("out.WVE")));
            }
    }
}
