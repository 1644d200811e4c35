// The outputs a command line names: decode -d DIR and -o DIR/ for several
// inputs (and convert's -o DIR/), each output the one a single decode
// makes; collisions, standard input and the usage errors of -o and -d.
#include <fcntl.h>
#include <stdlib.h>

#include "wve_tool_run.h"

using namespace wvetest;

namespace {

std::string wveFile(uint32_t samples, uint8_t fill)
{
    uint8_t h[32];
    wvecore::putHeader(wvecore::makeHeader(samples, 0, 1), h);
    std::string s(h, h + 32);
    for (uint32_t i = 0; i < samples; i++)
        s += (char)(fill + i % 7);
    return s;
}

void put(const std::string &path, const std::string &bytes)
{
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f << bytes;
}

// Three inputs, two folders deep, and what decode -o FILE makes of each.
struct Set {
    TempDir dir;
    std::vector<std::string> inputs = {"in/a.WVE", "in/b.WVE", "in/sub/c.WVE"};
    std::vector<std::string> single;   // the WAV bytes of each, decoded alone
    Set()
    {
        std::filesystem::create_directories(dir.at("in/sub"));
        std::filesystem::create_directories(dir.at("out"));
        for (size_t i = 0; i < inputs.size(); i++) {
            put(dir.at(inputs[i]), wveFile(1000 + 100 * (uint32_t)i, (uint8_t)(0x50 + 9 * i)));
            const Result r = wveRun({"decode", "-q", "-o", "one.wav", inputs[i]}, dir.path);
            EXPECT_EQ(r.code, 0) << r.err;
            single.push_back(sndpack::slurp(dir.at("one.wav")));
        }
    }
};

TEST(Targets, DecodeSeveralIntoADirectory)
{
    for (const std::vector<std::string> &how :
         {std::vector<std::string>{"-d", "out"}, {"-o", "out/"}, {"-o", "out"}, {"--dir=out"}}) {
        SCOPED_TRACE(how[0]);
        Set s;
        std::vector<std::string> args = {"decode"};
        args.insert(args.end(), how.begin(), how.end());
        args.insert(args.end(), s.inputs.begin(), s.inputs.end());
        const Result r = wveRun(args, s.dir.path);
        ASSERT_EQ(r.code, 0) << r.err;
        EXPECT_EQ(r.err, "");
        const std::string sep = "out/";
        EXPECT_EQ(r.out, "in/a.WVE -> " + sep + "a.wav: 1000 samples, 0.125 seconds\n"
                         "in/b.WVE -> " + sep + "b.wav: 1100 samples, 0.1375 seconds\n"
                         "in/sub/c.WVE -> " + sep + "c.wav: 1200 samples, 0.15 seconds\n");
        const char *names[] = {"out/a.wav", "out/b.wav", "out/c.wav"};
        for (size_t i = 0; i < 3; i++)
            EXPECT_EQ(sndpack::slurp(s.dir.at(names[i])), s.single[i]) << names[i];
        EXPECT_FALSE(std::filesystem::exists(s.dir.at("in/a.wav")));
    }
}

// In a directory as beside the input, an existing file of the usual name
// is left alone unless forced; -n leaves it alone even then.
TEST(Targets, DecodeIntoADirectoryKeepsWhatIsThere)
{
    Set s;
    put(s.dir.at("out/b.wav"), "keep");
    Result r = wveRun({"decode", "-q", "-d", "out", s.inputs[0], s.inputs[1], s.inputs[2]}, s.dir.path);
    EXPECT_EQ(r.code, 2);
    EXPECT_EQ(r.err, "wve: out/b.wav: exists; use -o or --force\n");
    EXPECT_EQ(sndpack::slurp(s.dir.at("out/b.wav")), "keep");
    EXPECT_EQ(sndpack::slurp(s.dir.at("out/c.wav")), s.single[2]);
    r = wveRun({"decode", "-q", "-n", "-o", "out/", s.inputs[1]}, s.dir.path);
    EXPECT_EQ(r.code, 2);
    EXPECT_EQ(sndpack::slurp(s.dir.at("out/b.wav")), "keep");
    r = wveRun({"decode", "-q", "-f", "-o", "out/", s.inputs[1]}, s.dir.path);
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(sndpack::slurp(s.dir.at("out/b.wav")), s.single[1]);
}

// Two inputs of one name in two folders would make one output: the first
// is decoded, the second refused before anything is made; standard input
// has no name to put in a directory.
TEST(Targets, DecodeRefusesWhatHasNoOutputOfItsOwn)
{
    Set s;
    put(s.dir.at("in/sub/A.WVE"), wveFile(500, 0x33));
    const Result r = wveRun({"decode", "-q", "-d", "out", "in/a.WVE", "in/sub/A.WVE", "-", "in/b.WVE"}, s.dir.path);
    EXPECT_EQ(r.code, 2);
    EXPECT_EQ(r.err, "wve: in/sub/A.WVE: its output out/A.wav is the output of in/a.WVE too; not done\n"
                     "wve: -: standard input has no name to make an output name of; use -o\n");
    EXPECT_EQ(sndpack::slurp(s.dir.at("out/a.wav")), s.single[0]);
    EXPECT_EQ(sndpack::slurp(s.dir.at("out/b.wav")), s.single[1]);
    EXPECT_FALSE(std::filesystem::exists(s.dir.at("out/A.wav")));
}

TEST(Targets, UsageErrors)
{
    Set s;
    const struct {
        std::vector<std::string> args;
        const char *message;
    } cases[] = {
        {{"decode", "-o", "x.wav", "in/a.WVE", "in/b.WVE"}, "-o takes one input; -d DIR takes several"},
        {{"convert", "-o", "x.WVE", "in/a.WVE", "in/b.WVE"}, "-o takes one input; -d DIR takes several"},
        {{"decode", "-o", "out/", "-d", "out", "in/a.WVE"}, "-o and -d cannot go together"},
        {{"decode", "-o", "", "in/a.WVE"}, "-o needs a file name"},
        {{"decode", "-d", "out", "-f", "-n", "in/a.WVE"}, "--force and --no-clobber cannot go together"},
    };
    for (auto &c : cases) {
        SCOPED_TRACE(c.message);
        const Result r = wveRun(c.args, s.dir.path);
        EXPECT_EQ(r.code, 1);
        EXPECT_EQ(r.err, std::string("wve: ") + c.message + "\nTry 'wve " + c.args[0] + " --help'.\n");
        EXPECT_TRUE(std::filesystem::is_empty(s.dir.at("out")));
    }
}

// No binary output goes to a terminal, as standard output or by its name:
// a usage error before anything is read or made.
TEST(Targets, TerminalRefused)
{
    Set s;
    const int master = posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    ASSERT_EQ(grantpt(master), 0);
    ASSERT_EQ(unlockpt(master), 0);
    const std::string tty = ptsname(master);
    sndpack::writeBytes(s.dir.at("a.wav"), wav16(8000, std::vector<float>(800, 0.1f)));
    const std::vector<std::vector<std::string>> cases = {
        {"decode", "-o", "-", "in/a.WVE"}, {"decode", "-o", tty, "in/a.WVE"}, {"convert", "-o", "-", "a.wav"},
        {"convert", "-o", tty, "a.wav"},   {"decode", "-"},                  {"convert", "-"}};
    for (const auto &args : cases) {
        SCOPED_TRACE(args[0] + " " + args.back());
        const Result r = sndpack::run(wveProgram(), args, s.dir.path, [&] {
            const int fd = open(tty.c_str(), O_RDWR | O_NOCTTY);
            const int in = open("in/a.WVE", O_RDONLY);
            if (fd < 0 || in < 0)
                _exit(127);
            dup2(in, 0);
            dup2(fd, 1);
        });
        EXPECT_EQ(r.code, 1);
        EXPECT_EQ(r.err, "wve: the output would go to a terminal; use -o FILE or a pipe\nTry 'wve " + args[0] +
                             " --help'.\n");
    }
    close(master);
}

// convert takes several inputs with -o DIR/ as with -d DIR: the same
// outputs, byte for byte.
TEST(Targets, ConvertSeveralIntoADirectory)
{
    TempDir dir;
    std::filesystem::create_directories(dir.at("d"));
    std::filesystem::create_directories(dir.at("o"));
    sndpack::writeBytes(dir.at("a.wav"), wav16(11025, std::vector<float>(3000, 0.3f)));
    sndpack::writeBytes(dir.at("b.wav"), wav16(22050, std::vector<float>(5000, -0.2f)));
    ASSERT_EQ(wveRun({"convert", "-q", "-d", "d", "a.wav", "b.wav"}, dir.path).code, 0);
    const Result r = wveRun({"convert", "-o", "o/", "a.wav", "b.wav"}, dir.path);
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_NE(r.out.find("a.wav -> o/a.WVE: "), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("b.wav -> o/b.WVE: "), std::string::npos) << r.out;
    for (const char *n : {"a.WVE", "b.WVE"})
        EXPECT_EQ(sndpack::slurp(dir.at(std::string("o/") + n)), sndpack::slurp(dir.at(std::string("d/") + n))) << n;
}

}  // namespace
