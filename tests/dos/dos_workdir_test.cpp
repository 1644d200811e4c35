/* The host layer in the world around the files, through the built
   converter: working directories the default path cannot hold, odd host
   names, closed standard streams, a reader that leaves early, a short
   descriptor limit and a file too long for 32-bit positions. */
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include "sndpack_run.h"
#include <algorithm>

using namespace sndpack;

namespace {

/* A small input whose conversion is known. */
Bytes input(int seed)
{
    Wav w;
    w.rate = 11025;
    for (int i = 0; i < 3000; i++)
        w.data.push_back((uint8_t)(i * seed + seed));
    return w.bytes();
}

/* The whole output of input(seed), converted in a plain directory. */
Bytes converted(int seed)
{
    TempDir t;
    writeBytes(t.at("IN.WAV"), input(seed));
    run(program(), {"in"}, t.path);
    return readBytes(t.at("IN.WVE"));
}

bool exists(const std::string &p)
{
    struct stat st;
    return lstat(p.c_str(), &st) == 0;
}

/* Make every directory of rel below base; returns the full path. */
std::string makeDirs(const std::string &base, const std::string &rel)
{
    std::error_code ec;
    std::filesystem::create_directories(base + "/" + rel, ec);
    return base + "/" + rel;
}

/* A directory below base whose full host path is exactly n characters. */
std::string dirOfLength(const std::string &base, size_t n)
{
    std::string rel;
    while (base.size() + 1 + rel.size() < n) {
        size_t left = n - base.size() - 1 - rel.size();
        if (!rel.empty())
            rel += '/', left--;
        rel += std::string(left > 30 ? 30 : left, 'd');
    }
    return makeDirs(base, rel);
}

}  // namespace

/* Up to 63 characters the working directory is C:'s current directory;
   from 64 on it cannot stand in the default path, and it becomes D:.
   Either way names without a directory live in it, -O names too. */
TEST(WorkDir, LengthsOfTheWorkingDirectory)
{
    const struct { size_t len; bool driveD; } rows[] = {
        {62, false}, {63, false}, {64, true}, {65, true}, {100, true}, {300, true},
    };
    TempDir t;
    writeBytes(t.at("IN.WAV"), input(3));      /* decoy above */
    for (auto &row : rows) {
        SCOPED_TRACE(row.len);
        std::string d = dirOfLength(t.path, row.len);
        ASSERT_EQ(d.size(), row.len);
        writeBytes(d + "/in.wav", input(5));
        Result r = run(program(), {"in"}, d);
        EXPECT_EQ(r.code, 0) << r.out;
        if (row.driveD)
            EXPECT_NE(r.out.find("Converting D:\\IN.WAV to D:\\IN.WVE\r\n"), std::string::npos)
                << r.out;
        else
            EXPECT_NE(r.out.find("Converting C:\\TMP\\"), std::string::npos) << r.out;
        EXPECT_EQ(readBytes(d + "/IN.WVE"), converted(5));
        r = run(program(), {"-Oout", "in"}, d);
        EXPECT_EQ(r.code, 0) << r.out;
        EXPECT_EQ(readBytes(d + "/OUT.WVE"), converted(5));
        EXPECT_FALSE(exists(t.at("IN.WVE")));
        EXPECT_FALSE(exists(t.at("OUT.WVE")));
        std::filesystem::remove_all(t.path + "/" + d.substr(t.path.size() + 1, 30));
    }
}

/* A non-ASCII byte or a component ending in a dot: the directory is D:.
   "..." is no way up: with decoys in the directories above, the run in
   an empty "..." finds nothing, and one with its own input converts it. */
TEST(WorkDir, OddWorkingDirectories)
{
    TempDir t;
    writeBytes(t.at("IN.WAV"), input(3));
    for (const char *rel : {"Ansage B\xc3\xbcro", "take.", "w/x.y.", "w/..."}) {
        SCOPED_TRACE(rel);
        std::string d = makeDirs(t.path, rel);
        writeBytes(t.at("w/IN.WAV"), input(7));
        Result r = run(program(), {"in"}, d);
        EXPECT_EQ(r.code, 3);
        EXPECT_NE(r.out.find("Converting D:\\IN.WAV to D:\\IN.WVE\r\n"), std::string::npos);
        EXPECT_NE(r.out.find("Opening .WAV file failed - File does not exist"), std::string::npos)
            << r.out;
        writeBytes(d + "/IN.WAV", input(5));
        r = run(program(), {"in"}, d);
        EXPECT_EQ(r.code, 0) << r.out;
        EXPECT_EQ(readBytes(d + "/IN.WVE"), converted(5));
        EXPECT_FALSE(exists(t.at("IN.WVE")));
        EXPECT_FALSE(exists(t.at("w/IN.WVE")));
    }
}

/* Host names with the punctuation the parse lets through are opened and
   created as they are; wildcards in a name stay refused. */
TEST(WorkDir, PunctuationInNames)
{
    TempDir t;
    writeBytes(t.at("a+b,c.wav"), input(5));
    Result r = run(program(), {"a+b,c"}, t.path);
    EXPECT_EQ(r.code, 0) << r.out;
    EXPECT_EQ(readBytes(t.at("A+B,C.WVE")), converted(5));
    r = run(program(), {"-Ox;y=[1]", "a+b,c"}, t.path);
    EXPECT_EQ(r.code, 0) << r.out;
    EXPECT_EQ(readBytes(t.at("X;Y=[1].WVE")), converted(5));
    r = run(program(), {"-Oo*t", "a+b,c"}, t.path);
    EXPECT_EQ(r.code, 3);
    EXPECT_FALSE(exists(t.at("O*T.WVE")));
}

namespace {

/* Run the converter in dir with only the standard descriptors open, the
   listed ones closed; fn, when given, adjusts the child further. */
Result runClosed(const std::vector<std::string> &args, const std::string &dir,
                 std::vector<int> closed, void (*fn)() = nullptr)
{
    return run(program(), args, dir, [&] {
        for (int fd = 3; fd < 64; fd++)
            close(fd);
        for (int fd : closed)
            close(fd);
        if (fn)
            fn();
    });
}

}  // namespace

/* A closed standard descriptor is never given to a file: the output
   holds the conversion alone, and what reaches the open streams is the
   ordinary report. */
TEST(WorkDir, ClosedStandardStreams)
{
    const std::vector<std::vector<int>> rows = {{0}, {1}, {2}, {0, 1}, {0, 1, 2}};
    TempDir t;
    writeBytes(t.at("IN.WAV"), input(5));
    Result all = runClosed({"in"}, t.path, {});
    ASSERT_EQ(all.code, 0);
    Bytes whole = readBytes(t.at("IN.WVE"));
    for (auto &closed : rows) {
        std::string shown;
        for (int fd : closed)
            shown += std::to_string(fd) + " ";
        SCOPED_TRACE(shown);
        unlink(t.at("IN.WVE").c_str());
        Result r = runClosed({"in"}, t.path, closed);
        EXPECT_EQ(r.code, 0);
        EXPECT_EQ(readBytes(t.at("IN.WVE")), whole);
        bool outOpen = std::find(closed.begin(), closed.end(), 1) == closed.end();
        bool errOpen = std::find(closed.begin(), closed.end(), 2) == closed.end();
        EXPECT_EQ(r.out, outOpen ? all.out : "");
        EXPECT_EQ(r.err, errOpen ? all.err : "");
    }
}

/* A reader that leaves after the first byte: the console write fails
   like any other, the run finishes its output and ends with its own
   exit code. */
TEST(WorkDir, ReaderLeavesEarly)
{
    TempDir t;
    writeBytes(t.at("IN.WAV"), input(5));
    int p[2];
    ASSERT_EQ(pipe(p), 0);
    Child conv([&] {
        signal(SIGPIPE, SIG_DFL);
        int null = open("/dev/null", O_RDWR);
        dup2(null, 0), dup2(null, 2), dup2(p[1], 1);
        close(p[0]);
        execIn(t.path, program(), {"in"});
    });
    close(p[1]);
    char c;
    EXPECT_EQ(read(p[0], &c, 1), 1);
    close(p[0]);
    ChildRun r = conv.wait();
    ASSERT_EQ(r.signal, 0) << "signal " << r.signal;
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(readBytes(t.at("IN.WVE")), converted(5));
}

namespace {
void fourDescriptors()
{
    struct rlimit l = {4, 4};
    setrlimit(RLIMIT_NOFILE, &l);
}
}  // namespace

/* With room for one file beside the standard streams, the output's
   lookup cannot list its directory: that is too many open files, not a
   missing directory. */
TEST(WorkDir, TooManyOpenFiles)
{
    TempDir t;
    writeBytes(t.at("in.wav"), input(5));
    Result r = runClosed({"in"}, t.path, {}, fourDescriptors);
    EXPECT_EQ(r.code, 3);
    EXPECT_NE(r.out.find("\r\nCreating .WVE file failed - No system memory left\r\n"),
              std::string::npos)
        << r.out;
}

/* A sparse input of 4 GiB and one just below: the first is refused at
   the open, the second ends at the documented limit; neither panics. */
TEST(WorkDir, InputsTooLongForTheHost)
{
    TempDir t;
    const struct { const char *name; long long size; const char *report; } rows[] = {
        {"big.wav", 1LL << 32, "Opening .WAV file failed - operating system error [19]\r\n"},
        {"huge.wav", (1LL << 32) + 12345, "Opening .WAV file failed - operating system error [19]\r\n"},
        {"below.wav", (1LL << 32) - 1, "Read past end of file"},
    };
    Bytes head = input(5);
    for (auto &row : rows) {
        SCOPED_TRACE(row.name);
        writeBytes(t.at(row.name), head);
        ASSERT_EQ(truncate(t.at(row.name).c_str(), row.size), 0);
        std::string base(row.name, strlen(row.name) - 4);
        Result r = run(program(), {base}, t.path);
        EXPECT_EQ(r.code, 3);
        EXPECT_NE(r.out.find(row.report), std::string::npos) << r.out;
        EXPECT_EQ(r.out.find("PANIC"), std::string::npos) << r.out;
        unlink(t.at(row.name).c_str());
    }
}

namespace {

/* Runs the shell commands cmd as root of a scratch root in a private
   mount namespace: a tmpfs holding the system's programs and libraries
   (bound read-only), the converter as /prog/sndpack and a decoy /IN.WAV.
   Returns what the commands wrote, then "exit N" and the names in the
   root after the run, one a line, and the decoy's bytes intact or not. */
std::string inScratchRoot(const std::string &cmd, const Bytes &decoy)
{
    TempDir t;
    std::string script = t.at("run.sh"), root = makeDirs(t.path, "root");
    writeBytes(t.at("decoy"), decoy);
    std::ofstream(script) <<
        "set -e\n"
        "R=\"$1\"\n"
        "mount -t tmpfs tmpfs \"$R\"\n"
        "for d in bin sbin lib lib32 lib64 libx32 usr; do\n"
        "  if [ -L /$d ]; then cp -P /$d \"$R/$d\";\n"
        "  elif [ -d /$d ]; then mkdir \"$R/$d\"; mount --bind -o ro /$d \"$R/$d\"; fi\n"
        "done\n"
        "mkdir \"$R/dev\" \"$R/prog\" \"$R/data\"\n"
        "touch \"$R/dev/null\"; mount --bind /dev/null \"$R/dev/null\"\n"
        "cp \"$2\" \"$R/prog/sndpack\"\n"
        "cp \"$3\" \"$R/IN.WAV\"\n"
        "set +e\n"
        "chroot \"$R\" /bin/sh -c \"$4\" >\"$R/prog/out\" 2>&1\n"
        "echo \"exit $?\"\n"
        "cat \"$R/prog/out\"\n"
        "ls -A \"$R\" | grep -v -x -e bin -e sbin -e lib -e lib32 -e lib64 -e libx32 "
        "-e usr -e dev -e prog -e data\n"
        "cmp -s \"$R/IN.WAV\" \"$3\" && echo decoy intact\n";
    std::string line = "unshare -m sh '" + script + "' '" + root + "' '" + program() + "' '" +
                       t.at("decoy") + "' '" + cmd + "' 2>&1";
    std::string out;
    FILE *f = popen(line.c_str(), "r");
    if (f == nullptr)
        return out;
    char buf[512];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0)
        out.append(buf, n);
    pclose(f);
    return out;
}

bool haveNamespaces()
{
    return system("unshare -m true >/dev/null 2>&1") == 0;
}

}  // namespace

/* The host root is never put in the place of a working directory the
   host cannot show: nothing is read from it or written to it, unless a
   name asks for C: itself. */
TEST(WorkDir, NothingReachesTheHostRoot)
{
    if (!haveNamespaces())
        GTEST_SKIP() << "no private mount namespace here (unshare -m failed)";
    const std::string deep = "/data/" + std::string(60, 'd') + "/" + std::string(40, 'e');
    const struct { std::string cmd, exit, report, root; } rows[] = {
        {"mkdir /data/gone && cd /data/gone && rmdir /data/gone && /prog/sndpack in",
         "exit 3", "Opening .WAV file failed - File does not exist", "IN.WAV\n"},
        {"mkdir /data/gone && cd /data/gone && rmdir /data/gone && /prog/sndpack -Oout in",
         "exit 3", "Opening .WAV file failed - File does not exist", "IN.WAV\n"},
        {"mkdir -p " + deep + " && cd " + deep + " && /prog/sndpack -Oout in",
         "exit 3", "Opening .WAV file failed - File does not exist", "IN.WAV\n"},
        {"mkdir -p " + deep + " && cd " + deep + " && cp /IN.WAV in.wav && /prog/sndpack -Oout in"
         " && test -f OUT.WVE",
         "exit 0", "Converting D:\\IN.WAV to D:\\OUT.WVE", "IN.WAV\n"},
        {"mkdir -p " + deep + " && cd " + deep + " && /prog/sndpack c:in",
         "exit 0", "Converting C:\\IN.WAV to C:\\IN.WVE", "IN.WAV\nIN.WVE\n"},
    };
    for (auto &row : rows) {
        SCOPED_TRACE(row.cmd);
        std::string out = inScratchRoot(row.cmd, input(5));
        EXPECT_EQ(out.rfind(row.exit + "\n", 0), 0u) << out;
        EXPECT_NE(out.find(row.report), std::string::npos) << out;
        EXPECT_NE(out.find("\n" + row.root + "decoy intact\n"), std::string::npos) << out;
    }
}
