// What wve does to the files around it: decode beside an existing file,
// two inputs of a batch with one output, truncated inputs and inputs
// whose reads fail, samples that are not numbers, signals and the file
// size limit, terminals and standard input, output directories, links
// and the permissions of a replaced file. Each case compares the files
// before and after.
#include <poll.h>
#include <sys/resource.h>

#include <algorithm>
#include <csignal>
#include <fstream>

#include "wve_tool_run.h"

using namespace wvetest;

namespace {

std::vector<std::string> listing(const std::string &dir)
{
    std::vector<std::string> v;
    for (auto &e : std::filesystem::recursive_directory_iterator(dir))
        v.push_back(e.path().lexically_relative(dir).string());
    std::sort(v.begin(), v.end());
    return v;
}

Bytes shortWav() { return wavFile(22050, 16, sine16(22050, 440, 0.5, 2205)); }

// The .WVE file that a conversion of bytes gives, made alone.
std::string converted(const Bytes &in, const std::vector<std::string> &opts = {})
{
    TempDir d;
    sndpack::writeBytes(d.at("in.wav"), in);
    std::vector<std::string> args = {"convert", "-q", "in.wav", "-o", "out.WVE"};
    args.insert(args.end(), opts.begin(), opts.end());
    EXPECT_EQ(wveRun(args, d.path).code, 0);
    return sndpack::slurp(d.at("out.WVE"));
}

// decode writes over no file that the user did not name: refused without
// -o, replaced with --force or with -o; -n and --force do not go together.
TEST(Safety, DecodeKeepsAnUnnamedFile)
{
    TempDir dir;
    const Bytes master = shortWav();
    sndpack::writeBytes(dir.at("Welcome message.wav"), master);
    ASSERT_EQ(wveRun({"convert", "-q", "Welcome message.wav"}, dir.path).code, 0);
    const auto before = listing(dir.path);
    Result r = wveRun({"decode", "Welcome message.WVE"}, dir.path);
    EXPECT_EQ(r.code, 2);
    EXPECT_EQ(r.err, "wve: Welcome message.wav: exists; use -o or --force\n");
    EXPECT_EQ(sndpack::readBytes(dir.at("Welcome message.wav")), master);
    EXPECT_EQ(listing(dir.path), before);
    r = wveRun({"decode", "-n", "-f", "Welcome message.WVE"}, dir.path);
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(sndpack::readBytes(dir.at("Welcome message.wav")), master);

    ASSERT_EQ(wveRun({"decode", "-q", "Welcome message.WVE", "-o", "back.wav"}, dir.path).code, 0);
    const std::string decoded = sndpack::slurp(dir.at("back.wav"));
    sndpack::writeBytes(dir.at("back.wav"), master);
    EXPECT_EQ(wveRun({"decode", "-q", "Welcome message.WVE", "-o", "back.wav"}, dir.path).code, 0);
    EXPECT_EQ(sndpack::slurp(dir.at("back.wav")), decoded);
    EXPECT_EQ(wveRun({"decode", "-q", "--force", "Welcome message.WVE"}, dir.path).code, 0);
    EXPECT_EQ(sndpack::slurp(dir.at("Welcome message.wav")), decoded);
    EXPECT_EQ(listing(dir.path), (std::vector<std::string>{"Welcome message.WVE", "Welcome message.wav", "back.wav"}));
}

struct Collision {
    const char *name;
    std::vector<std::string> inputs, opts;
    const char *output;   // the one output, of the first input
};

void PrintTo(const Collision &c, std::ostream *os) { *os << c.name; }

class Collide : public ::testing::TestWithParam<Collision> {};

// Two inputs of one run with one output: the second is not converted and
// the message names both; the first's output is what it alone makes.
TEST_P(Collide, SecondInputIsRefused)
{
    const Collision c = GetParam();
    TempDir dir;
    mkdir(dir.at("a").c_str(), 0755);
    mkdir(dir.at("b").c_str(), 0755);
    mkdir(dir.at("out").c_str(), 0755);
    const Bytes first = shortWav(), second = wavFile(8000, 16, Bytes(1600, 0));
    sndpack::writeBytes(dir.at(c.inputs[0]), first);
    sndpack::writeBytes(dir.at(c.inputs[1]), second);
    std::vector<std::string> args = {"convert", "-q"};
    args.insert(args.end(), c.inputs.begin(), c.inputs.end());
    args.insert(args.end(), c.opts.begin(), c.opts.end());
    Result r = wveRun(args, dir.path);
    EXPECT_EQ(r.code, 2);
    EXPECT_EQ(r.err.rfind("wve: " + c.inputs[1] + ": ", 0), 0u) << r.err;
    EXPECT_NE(r.err.find(c.inputs[0]), std::string::npos) << r.err;
    EXPECT_EQ(sndpack::slurp(dir.at(c.output)), converted(first));
    std::vector<std::string> want = {"a", "b", "out", c.inputs[0], c.inputs[1], c.output};
    std::sort(want.begin(), want.end());
    EXPECT_EQ(listing(dir.path), want);
}

INSTANTIATE_TEST_SUITE_P(Batches, Collide, ::testing::Values(
    Collision{"SameStem", {"x.wav", "x.wave"}, {}, "x.WVE"},
    Collision{"TwoFoldersIntoDir", {"a/1.wav", "b/1.wav"}, {"-d", "out"}, "out/1.WVE"},
    Collision{"CaseOnly", {"a/Hello.wav", "a/hello.WAV"}, {}, "a/Hello.WVE"}));

// A regular file whose data ends before its data chunk's length: refused
// by both conversions, as sndpack refuses it, unless --allow-truncated;
// the lengths that streaming programs write, and a pipe, are not checked.
TEST(Safety, TruncatedInput)
{
    TempDir dir;
    Bytes whole = wavFile(22050, 16, Bytes(4000, 0x11));
    Bytes cut(whole.begin(), whole.end() - 1000);
    sndpack::writeBytes(dir.at("cut.wav"), cut);
    for (std::vector<std::string> opts : {std::vector<std::string>{}, {"--exact"}}) {
        std::vector<std::string> args = {"convert", "cut.wav"};
        args.insert(args.end(), opts.begin(), opts.end());
        Result r = wveRun(args, dir.path);
        EXPECT_EQ(r.code, 2);
        EXPECT_EQ(r.err, "wve: cut.wav: truncated: data ends after 3000 of 4000 bytes\n");
        EXPECT_EQ(listing(dir.path), std::vector<std::string>{"cut.wav"});
        EXPECT_EQ(shell(sndpack::program() + " cut", dir.path), 1) << "sndpack converts it";
        args.push_back("--allow-truncated");
        r = wveRun(args, dir.path);
        EXPECT_EQ(r.code, 0) << r.err;
        EXPECT_EQ(sndpack::slurp(dir.at("cut.WVE")),
                  converted(wavFile(22050, 16, Bytes(cut.begin() + 44, cut.end())), opts));
        unlink(dir.at("cut.WVE").c_str());
    }
    // check measures what convert makes: no figures of a truncated file.
    Result r = wveRun({"check", "cut.wav"}, dir.path);
    EXPECT_EQ(r.code, 2);
    EXPECT_EQ(r.err, "wve: cut.wav: truncated: data ends after 3000 of 4000 bytes\n");
    r = runIo("/bin/sh", {"-c", "cat cut.wav | " + wveProgram() + " convert -q - -o pipe.WVE"}, dir.path);
    EXPECT_EQ(r.code, 0) << r.err;
    for (uint32_t marker : {0xFFFFFFFFu, 0x7FFFF000u}) {
        Bytes streamed = wavFile(22050, 16, Bytes(3000, 0x11));
        for (int i = 0; i < 4; i++)
            streamed[40 + i] = (uint8_t)(marker >> (8 * i));
        sndpack::writeBytes(dir.at("s.wav"), streamed);
        r = wveRun({"convert", "-q", "s.wav", "--exact"}, dir.path);
        EXPECT_EQ(r.code, 0) << std::hex << marker << r.err;
    }
}

// A read or a seek of the input that fails, at each of those a small
// conversion makes (the first pass of --level among them) and at each of
// check's: the run gives the normal output, or fails and leaves none.
TEST(Safety, EveryReadAndSeekFailure)
{
    TempDir dir;
    sndpack::writeBytes(dir.at("in.wav"), wavFile(22050, 16, sine16(22050, 440, 0.5, 1200), kList));
    const std::vector<std::string> convert = {"convert", "-q", "in.wav", "-o", "out.WVE"};
    auto with = [&](std::vector<std::string> opts) {
        std::vector<std::string> args = convert;
        args.insert(args.end(), opts.begin(), opts.end());
        return args;
    };
    for (const std::vector<std::string> &args :
         {convert, with({"--exact"}), with({"--level", "-20"}), {"check", "--json", "--no-defaults", "in.wav"}}) {
        const bool check = args[0] == "check";
        auto faulty = [&](const char *op, int at) {
            return sndpack::run(wveProgram(), args, dir.path, [&] { preloadFault(WVE_FAULTIO, "in.wav", op, at, "counts"); });
        };
        Result r = faulty("none", 0);
        ASSERT_EQ(r.code, 0) << r.err;
        const std::string want = check ? r.out : sndpack::slurp(dir.at("out.WVE"));
        long reads = 0, seeks = 0;
        std::ifstream(dir.at("counts")) >> reads >> seeks;
        ASSERT_GT(reads, 3);
        ASSERT_GT(seeks, 0);
        for (const char *op : {"read", "seek"})
            for (int at = 1; at <= (op[0] == 'r' ? reads : seeks); at++) {
                unlink(dir.at("out.WVE").c_str());
                r = faulty(op, at);
                if (r.code == 0) {
                    EXPECT_EQ(check ? r.out : sndpack::slurp(dir.at("out.WVE")), want) << args[2] << op << " " << at;
                } else {
                    EXPECT_EQ(r.code, 2) << op << " " << at << r.err;
                    EXPECT_NE(r.err.find("wve: in.wav: "), std::string::npos) << r.err;
                    EXPECT_FALSE(std::filesystem::exists(dir.at("out.WVE"))) << op << " " << at;
                    if (check) {
                        EXPECT_NE(r.out.find("\"pass\":false"), std::string::npos) << op << " " << at;
                    }
                }
                std::vector<std::string> files = {"counts", "in.wav"};
                if (r.code == 0 && !check)
                    files.push_back("out.WVE");
                EXPECT_EQ(listing(dir.path), files) << op << " " << at;
            }
        unlink(dir.at("out.WVE").c_str());
    }
}

// A NaN in a float input is silence and an infinity full scale, each
// counted on the file's line; neither spreads over its neighbours;
// check and the first pass of --level see them as the conversion does.
TEST(Safety, NotANumberAndInfinity)
{
    TempDir dir;
    Bytes data;
    for (int i = 0; i < 8000; i++) {
        float x = i == 4000 ? NAN : i == 6000 ? INFINITY : i == 6001 ? -INFINITY : 0.0f;
        uint32_t u;
        memcpy(&u, &x, 4);
        sndpack::put32(data, u);
    }
    Bytes in = wavFile(8000, 32, data);
    in[20] = 3;   // IEEE float
    sndpack::writeBytes(dir.at("f.wav"), in);
    Result r = wveRun({"convert", "f.wav"}, dir.path);
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_NE(r.out.find(", 1 not a number (made 0), 2 infinite (made full scale)"), std::string::npos) << r.out;
    ASSERT_EQ(wveRun({"decode", "-q", "f.WVE", "-o", "back.wav"}, dir.path).code, 0);
    const std::string back = sndpack::slurp(dir.at("back.wav"));
    int loud = 0, loudNearNan = 0;
    for (size_t i = 44; i + 1 < back.size(); i += 2) {
        int v = (int16_t)((uint8_t)back[i] | (uint8_t)back[i + 1] << 8);
        loud += std::abs(v) > 16384;
        loudNearNan += std::abs(v) > 64 && (i - 44) / 2 < 5000;
    }
    EXPECT_EQ(loudNearNan, 0);
    EXPECT_GT(loud, 0);
    EXPECT_LT(loud, 10);
    // check and convert's first pass see the same sound as the conversion.
    Bytes same;
    for (int i = 0; i < 8000; i++) {
        float x = i == 6000 ? 1.0f : i == 6001 ? -1.0f : 0.0f;
        uint32_t u;
        memcpy(&u, &x, 4);
        sndpack::put32(same, u);
    }
    Bytes plain = wavFile(8000, 32, same);
    plain[20] = 3;
    sndpack::writeBytes(dir.at("g.wav"), plain);
    Result f = wveRun({"check", "--json", "f.wav"}, dir.path), g = wveRun({"check", "--json", "g.wav"}, dir.path);
    ASSERT_EQ(f.code, g.code) << f.err;
    EXPECT_EQ(f.out.substr(f.out.find(',')), g.out.substr(g.out.find(','))) << f.out << g.out;
    ASSERT_EQ(wveRun({"convert", "-q", "f.wav", "--level", "-20", "-o", "fl.WVE"}, dir.path).code, 0);
    ASSERT_EQ(wveRun({"convert", "-q", "g.wav", "--level", "-20", "-o", "gl.WVE"}, dir.path).code, 0);
    EXPECT_EQ(sndpack::slurp(dir.at("fl.WVE")), sndpack::slurp(dir.at("gl.WVE")));
}

// Waits up to 5 s for the scratch file of out in dir.
bool scratchAppears(const std::string &dir, const std::string &out)
{
    for (int i = 0; i < 500; i++) {
        for (auto &e : std::filesystem::directory_iterator(dir))
            if (e.path().filename().string().rfind(out + ".wve-partial-", 0) == 0)
                return true;
        usleep(10000);
    }
    return false;
}

// Under nohup a hang-up goes by: the run ends its file.
TEST(Safety, IgnoredHangUpStaysIgnored)
{
    TempDir dir;
    signal(SIGPIPE, SIG_IGN);
    ASSERT_EQ(mkfifo(dir.at("in.wav").c_str(), 0600), 0);
    Child conv([&] {
        signal(SIGHUP, SIG_IGN);
        execIn(dir.path, wveProgram(), {"convert", "-q", "--exact", "in.wav"}, "wve");
    });
    int fd = open(dir.at("in.wav").c_str(), O_WRONLY);
    ASSERT_GE(fd, 0);
    const Bytes all = wavFile(22050, 16, Bytes(4000, 0x11), kStreamed);
    ASSERT_EQ(write(fd, all.data(), 100), 100);
    EXPECT_TRUE(scratchAppears(dir.path, "in.WVE"));
    kill(conv.pid(), SIGHUP);
    usleep(100000);
    ASSERT_EQ(write(fd, all.data() + 100, all.size() - 100), (ssize_t)(all.size() - 100));
    close(fd);
    ChildRun r = conv.wait();
    EXPECT_EQ(r.signal, 0);
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(listing(dir.path), (std::vector<std::string>{"in.WVE", "in.wav"}));
    EXPECT_TRUE(infoValid("in.WVE", dir.path));
}

// Past the file size limit the write fails and says so: exit 2, the old
// output as it was, no scratch file.
TEST(Safety, FileSizeLimit)
{
    TempDir dir;
    sndpack::writeBytes(dir.at("in.wav"), wavFile(22050, 16, sine16(22050, 440, 0.5, 22050 * 4)));
    sndpack::writeBytes(dir.at("in.WVE"), Bytes{'o', 'l', 'd'});
    Result r = sndpack::run(wveProgram(), {"convert", "in.wav"}, dir.path, [] {
        struct rlimit rl = {8192, 8192};
        setrlimit(RLIMIT_FSIZE, &rl);
    });
    EXPECT_EQ(r.signal, 0);
    EXPECT_EQ(r.code, 2);
    EXPECT_NE(r.err.find("wve: in.wav: cannot write the output: File too large"), std::string::npos) << r.err;
    EXPECT_EQ(sndpack::slurp(dir.at("in.WVE")), "old");
    EXPECT_EQ(listing(dir.path), (std::vector<std::string>{"in.WVE", "in.wav"}));
}

// Binary output refused on a terminal (a usage error, nothing written),
// with or without -o -.
TEST(Safety, NoOutputToATerminal)
{
    TempDir dir;
    sndpack::writeBytes(dir.at("a.wav"), shortWav());
    ASSERT_EQ(wveRun({"convert", "-q", "a.wav"}, dir.path).code, 0);
    const auto before = listing(dir.path);
    int master = posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    ASSERT_EQ(grantpt(master), 0);
    ASSERT_EQ(unlockpt(master), 0);
    const std::string slave = ptsname(master);
    const std::vector<std::vector<std::string>> runs = {
        {"convert", "-"}, {"convert", "a.wav", "-o", "-"}, {"decode", "a.WVE", "-o", "-"}, {"decode", "-"}};
    for (auto &args : runs) {
        Result r = sndpack::run(wveProgram(), args, dir.path, [&] {
            int fi = open("a.wav", O_RDONLY), fo = open(slave.c_str(), O_WRONLY | O_NOCTTY);
            if (fi < 0 || fo < 0)
                _exit(127);
            dup2(fi, 0);
            dup2(fo, 1);
        });
        EXPECT_EQ(r.code, 1) << args[0] << " " << args[1] << r.err;
        EXPECT_NE(r.err.find("terminal"), std::string::npos) << r.err;
        struct pollfd p = {master, POLLIN, 0};
        char c;
        EXPECT_FALSE(poll(&p, 1, 0) == 1 && (p.revents & POLLIN) && read(master, &c, 1) == 1) << args[1];
    }
    close(master);
    EXPECT_EQ(listing(dir.path), before);
}

// decode - reads standard input, a file or a pipe; -o DIR and -o NAME/
// put the output into the directory under its usual name.
TEST(Safety, StandardInputAndOutputDirectories)
{
    TempDir dir;
    sndpack::writeBytes(dir.at("a.wav"), shortWav());
    ASSERT_EQ(wveRun({"convert", "-q", "a.wav"}, dir.path).code, 0);
    ASSERT_EQ(wveRun({"decode", "-q", "a.WVE", "-o", "want.wav"}, dir.path).code, 0);
    const std::string want = sndpack::slurp(dir.at("want.wav"));
    Result r = runIo(wveProgram(), {"decode", "-q", "-"}, dir.path, dir.at("a.WVE"), dir.at("o1"));
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(sndpack::slurp(dir.at("o1")), want);
    r = runIo("/bin/sh", {"-c", "cat a.WVE | " + wveProgram() + " decode -q - -o o2"}, dir.path);
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(sndpack::slurp(dir.at("o2")), want);

    // The name in the directory is not one the user gave: decode
    // replaces it only with --force.
    mkdir(dir.at("out").c_str(), 0755);
    for (const char *o : {"out", "out/"}) {
        r = wveRun({"convert", "-q", "a.wav", "-o", o}, dir.path);
        EXPECT_EQ(r.code, 0) << r.err;
        EXPECT_EQ(sndpack::slurp(dir.at("out/a.WVE")), sndpack::slurp(dir.at("a.WVE")));
        r = wveRun({"decode", "-q", "a.WVE", "-o", o}, dir.path);
        EXPECT_EQ(r.code, o[3] ? 2 : 0) << o << r.err;
        EXPECT_EQ(sndpack::slurp(dir.at("out/a.wav")), want);
    }
    EXPECT_EQ(wveRun({"decode", "-q", "a.WVE", "-fo", "out/"}, dir.path).code, 0);
    r = wveRun({"convert", "a.wav", "-o", "none/"}, dir.path);
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(listing(dir.path),
              (std::vector<std::string>{"a.WVE", "a.wav", "o1", "o2", "out", "out/a.WVE", "out/a.wav", "want.wav"}));
}

// -o through a link replaces the link's target, the link staying; a link
// to nothing is refused; a replaced file keeps its permissions.
TEST(Safety, LinksAndPermissions)
{
    TempDir dir;
    sndpack::writeBytes(dir.at("a.wav"), shortWav());
    const std::string want = converted(shortWav());
    mkdir(dir.at("real").c_str(), 0755);
    sndpack::writeBytes(dir.at("real/T.WVE"), Bytes{'o', 'l', 'd'});
    ASSERT_EQ(symlink("real/T.WVE", dir.at("link").c_str()), 0);
    ASSERT_EQ(symlink("real/none.WVE", dir.at("dangling").c_str()), 0);
    Result r = wveRun({"convert", "-q", "a.wav", "-o", "link"}, dir.path);
    EXPECT_EQ(r.code, 0) << r.err;
    struct stat st;
    ASSERT_EQ(lstat(dir.at("link").c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    EXPECT_EQ(sndpack::slurp(dir.at("real/T.WVE")), want);
    r = wveRun({"convert", "-q", "a.wav", "-o", "dangling"}, dir.path);
    EXPECT_EQ(r.code, 2);
    EXPECT_NE(r.err.find("symbolic link to nothing"), std::string::npos) << r.err;

    sndpack::writeBytes(dir.at("p.WVE"), Bytes{'o', 'l', 'd'});
    ASSERT_EQ(chmod(dir.at("p.WVE").c_str(), 0640), 0);
    r = wveRun({"convert", "-q", "a.wav", "-o", "p.WVE"}, dir.path);
    EXPECT_EQ(r.code, 0) << r.err;
    ASSERT_EQ(stat(dir.at("p.WVE").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(sndpack::slurp(dir.at("p.WVE")), want);
    EXPECT_EQ(listing(dir.path), (std::vector<std::string>{"a.wav", "dangling", "link", "p.WVE", "real", "real/T.WVE"}));
}

}  // namespace
