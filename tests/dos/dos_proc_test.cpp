// Process services of the host layer: console functions 08h and 09h,
// terminate 4Ch, the exit list, and the start-up layout of the
// environment block and command tail.
#include <gtest/gtest.h>

#include "childrun.h"
#include "dos_call.h"

#include <fcntl.h>
#include <signal.h>
#include <termios.h>
#include <locale.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace {

// Runs fn with descriptor fd sent into a pipe; returns what arrived.
template <class F> std::string capture(int fd, F fn)
{
    int p[2];
    EXPECT_EQ(pipe(p), 0);
    int saved = dup(fd);
    dup2(p[1], fd);
    close(p[1]);
    fn();
    dup2(saved, fd);
    close(saved);
    std::string out;
    char buf[512];
    ssize_t n;
    while ((n = read(p[0], buf, sizeof buf)) > 0)
        out.append(buf, (size_t)n);
    close(p[0]);
    return out;
}

// Standard input reads from a pipe holding text, closed behind it.
struct StdinFrom {
    int saved;
    explicit StdinFrom(const std::string &text)
    {
        int p[2];
        EXPECT_EQ(pipe(p), 0);
        EXPECT_EQ(write(p[1], text.data(), text.size()), (ssize_t)text.size());
        close(p[1]);
        saved = dup(0);
        dup2(p[0], 0);
        close(p[0]);
    }
    ~StdinFrom()
    {
        dup2(saved, 0);
        close(saved);
    }
};

} // namespace

TEST(DosConsole, StringWriteStopsAtDollar)
{
    char text[] = "\r\nab$cd";
    DOS_REGS r{};
    std::string out = capture(1, [&] { r = dos_call(DOS_AX(DOS_FN_PUTSTR, 0), text); });
    EXPECT_EQ(out, "\r\nab");
    EXPECT_EQ(r.carry, 0);
    EXPECT_EQ(r.ax & 0xFF, '$');

    char empty[] = "$";
    EXPECT_EQ(capture(1, [&] { dos_call(DOS_AX(DOS_FN_PUTSTR, 0), empty); }), "");
}

TEST(DosConsole, StringWriteIsOneWrite)
{
    // A pipe read returns what one write put in: the whole text arrives
    // in the first read.
    std::string big(3000, 'x');
    big += '$';
    int p[2];
    ASSERT_EQ(pipe(p), 0);
    int saved = dup(1);
    dup2(p[1], 1);
    dos_call(DOS_AX(DOS_FN_PUTSTR, 0), &big[0]);
    dup2(saved, 1);
    close(saved);
    close(p[1]);
    char buf[4096];
    EXPECT_EQ(read(p[0], buf, sizeof buf), 3000);
    close(p[0]);
}

TEST(DosConsole, KeyReadGivesBytesThenCrAtEnd)
{
    StdinFrom in(std::string("a\0\x48\xE9", 4));
    std::vector<int> keys;
    for (int i = 0; i < 6; i++) {
        DOS_REGS r = dos_call(DOS_AX(DOS_FN_KEYIN, 0));
        EXPECT_EQ(r.carry, 0);
        EXPECT_EQ(r.ax >> 8, 0x08);
        keys.push_back(r.ax & 0xFF);
    }
    // Two-code keys arrive as two reads; the end of input reads as CR,
    // every time, without blocking.
    EXPECT_EQ(keys, (std::vector<int>{'a', 0, 0x48, 0xE9, 13, 13}));
}

TEST(DosConsole, KeyReadOnClosedInputGivesCr)
{
    int saved = dup(0);
    close(0);
    DOS_REGS r = dos_call(DOS_AX(DOS_FN_KEYIN, 0));
    dup2(saved, 0);
    close(saved);
    EXPECT_EQ(r.ax & 0xFF, 13);
}

namespace {

// A pseudo-terminal whose far side is standard input for the test.
struct Terminal {
    int master = -1, saved = -1;
    bool ok = false;
    Terminal()
    {
        master = posix_openpt(O_RDWR | O_NOCTTY);
        if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0)
            return;
        int slave = open(ptsname(master), O_RDWR | O_NOCTTY);
        if (slave < 0)
            return;
        saved = dup(0);
        dup2(slave, 0);
        close(slave);
        ok = true;
    }
    ~Terminal()
    {
        if (saved >= 0) {
            dup2(saved, 0);
            close(saved);
        }
        if (master >= 0)
            close(master);
    }
    bool canonical()
    {
        struct termios t;
        return tcgetattr(master, &t) == 0 && (t.c_lflag & ICANON) && (t.c_lflag & ECHO);
    }
    // Waits until the reader has put the terminal into raw mode.
    bool waitRaw()
    {
        for (int i = 0; i < 500 && canonical(); i++)
            usleep(2000);
        return !canonical();
    }
};

} // namespace

TEST(DosConsole, KeyReadOnATerminalIsRawAndRestored)
{
    Terminal term;
    if (!term.ok)
        GTEST_SKIP() << "no pseudo-terminals here";
    ASSERT_TRUE(term.canonical());
    alarm(10);   // a line-buffered read would wait for a newline for ever
    Child reader([] {
        DOS_REGS r = dos_call(DOS_AX(DOS_FN_KEYIN, 0));
        _exit(r.ax & 0xFF);
    }, "", Streams::Inherit);
    ASSERT_TRUE(term.waitRaw());
    ASSERT_EQ(write(term.master, "q", 1), 1);
    ChildRun r = reader.wait();
    alarm(0);
    ASSERT_EQ(r.signal, 0);
    EXPECT_EQ(r.code, 'q');
    EXPECT_TRUE(term.canonical());
    // Nothing was echoed back to the terminal.
    fcntl(term.master, F_SETFL, O_NONBLOCK);
    char echo;
    EXPECT_EQ(read(term.master, &echo, 1), -1);
}

TEST(DosConsole, CtrlCOnATerminalBreaksAfterRestoring)
{
    Terminal term;
    if (!term.ok)
        GTEST_SKIP() << "no pseudo-terminals here";
    alarm(10);
    Child reader([] {
        signal(SIGINT, SIG_DFL);
        dos_call(DOS_AX(DOS_FN_KEYIN, 0));
        _exit(0);
    }, "", Streams::Inherit);
    ASSERT_TRUE(term.waitRaw());
    ASSERT_EQ(write(term.master, "\x03", 1), 1);
    ChildRun r = reader.wait();
    alarm(0);
    EXPECT_EQ(r.signal, SIGINT);
    EXPECT_TRUE(term.canonical());
}

static void writeA() { (void)!write(1, "A", 1); }
static void writeB() { (void)!write(1, "B", 1); }
static void writeC() { (void)!write(1, "C", 1); }
static void exitAgain() { dos_exit(9); }

// A child that puts list on the exit list in order and ends with dos_exit(code).
static ChildRun exitThrough(const std::vector<void (*)()> &list, int code)
{
    return runChild([&] {
        for (void (*f)() : list)
            dos_atexit(f);
        dos_exit(code);
    });
}

TEST(DosExit, TerminateUsesAlAndRunsListLastFirst)
{
    EXPECT_EXIT(
        {
            dos_atexit(writeA);
            dos_atexit(writeB);
            dos_atexit(writeC);
            dos_call(DOS_AX(DOS_FN_EXIT, 0x05));
        },
        testing::ExitedWithCode(5), "");
    ChildRun r = exitThrough({writeA, writeB, writeC}, 0x107);
    EXPECT_EQ(r.signal, 0);
    EXPECT_EQ(r.code, 7);
    EXPECT_EQ(r.out, "CBA");
}

TEST(DosExit, CallbackThatExitsContinuesWithTheRest)
{
    ChildRun r = exitThrough({writeA, exitAgain, writeC}, 1);
    EXPECT_EQ(r.code, 9);
    EXPECT_EQ(r.out, "CA");
}

TEST(DosExit, ListIsFinite)
{
    int taken = 0;
    while (dos_atexit(writeA) == 0 && taken < 1000)
        taken++;
    EXPECT_EQ(taken, 32);
    EXPECT_EQ(dos_atexit(writeA), -1);
    EXPECT_EQ(dos_atexit(nullptr), -1);
}

namespace {

std::string tailText()
{
    const uint8_t *t = dos_cmdtail();
    return std::string((const char *)t + 1, t[0]);
}

int start(std::vector<std::string> args, std::vector<std::string> env = {})
{
    std::vector<char *> av, ev;
    for (auto &a : args)
        av.push_back(&a[0]);
    av.push_back(nullptr);
    for (auto &e : env)
        ev.push_back(&e[0]);
    ev.push_back(nullptr);
    return dos_start((int)args.size(), av.data(), ev.data());
}

} // namespace

TEST(DosStart, TailJoinsArgumentsBehindABlank)
{
    ASSERT_EQ(start({"prog", "-Oout", "in.wav", "-B"}), 0);
    EXPECT_EQ(tailText(), " -Oout in.wav -B");
    EXPECT_EQ(dos_cmdtail()[1 + dos_cmdtail()[0]], 13);

    ASSERT_EQ(start({"prog"}), 0);
    EXPECT_EQ(dos_cmdtail()[0], 0);
    EXPECT_EQ(dos_cmdtail()[1], 13);
}

TEST(DosStart, TailOf127FitsAnd128IsRefused)
{
    std::string a126(126, 'x');
    ASSERT_EQ(start({"prog", a126}), 0);
    EXPECT_EQ(dos_cmdtail()[0], 127);
    EXPECT_EQ(tailText(), " " + a126);
    EXPECT_EQ(dos_cmdtail()[128], 13);

    std::string a127(127, 'y');
    int rc = 0;
    std::string err = capture(2, [&] { rc = start({"tool", a127}); });
    EXPECT_EQ(rc, -1);
    EXPECT_EQ(err, "tool: command line too long (128 characters, at most 127)\r\n");
    // The earlier tail stays in place; nothing was cut.
    EXPECT_EQ(tailText(), " " + a126);

    rc = 0;
    capture(2, [&] { rc = start({"tool", std::string(60, 'a'), std::string(66, 'b')}); });
    EXPECT_EQ(rc, -1);
}

TEST(DosStart, EnvironmentBlockLayout)
{
    ASSERT_EQ(start({"prog", "x"}, {"A=1", "PATH=/bin"}), 0);
    const char *b = dos_envblock();
    EXPECT_STREQ(b, "A=1");
    b += strlen(b) + 1;
    EXPECT_STREQ(b, "PATH=/bin");
    b += strlen(b) + 1;
    EXPECT_EQ(b[0], 0);
    EXPECT_EQ((uint8_t)b[1], 1);
    EXPECT_EQ((uint8_t)b[2], 0);
    std::string path = b + 3;

    // The running program, written the host's way.
    char real[4096];
    ssize_t n = readlink("/proc/self/exe", real, sizeof real - 1);
    ASSERT_GT(n, 0);
    real[n] = 0;
    std::string want = "C:";
    for (char *c = real; *c; c++)
        want += *c == '/' ? '\\' : (char)toupper((unsigned char)*c);
    if (want.size() > 127)
        want = want.substr(want.rfind('\\') + 1);
    EXPECT_EQ(path, want);

    ASSERT_EQ(start({"prog"}, {}), 0);
    b = dos_envblock();
    EXPECT_EQ(b[0], 0);
    EXPECT_EQ((uint8_t)b[1], 1);
    EXPECT_EQ(std::string(b + 3), want);
}

namespace {

// Compiles a locale of this machine's sources into the build tree once,
// so that country information can be read without installed locales.
// Returns false when the machine cannot build locales.
bool haveLocale(const std::string &name)
{
    std::string dir = std::string(KELP_BUILD_DIR) + "/test-locales";
    std::string want = dir + "/" + name + ".UTF-8";
    if (access((want + "/LC_CTYPE").c_str(), R_OK) != 0) {
        std::string tmp = dir + "/.tmp" + std::to_string(getpid());
        std::string cmd = "mkdir -p " + tmp + " && localedef -c -i " + name +
                          " -f UTF-8 " + tmp + "/" + name + ".UTF-8 >/dev/null 2>&1";
        if (system(cmd.c_str()) == -1)
            return false;
        rename((tmp + "/" + name + ".UTF-8").c_str(), want.c_str());
        (void)!system(("rm -rf " + tmp).c_str());
    }
    if (access((want + "/LC_CTYPE").c_str(), R_OK) != 0)
        return false;
    setenv("LOCPATH", dir.c_str(), 1);
    return true;
}

struct Country : testing::Test {
    void SetUp() override
    {
        unsetenv("LC_ALL");
        unsetenv("LANG");
        unsetenv("LC_TIME");
        unsetenv("LC_NUMERIC");
        unsetenv("LC_MONETARY");
        unsetenv("LC_CTYPE");
    }
    void TearDown() override
    {
        setlocale(LC_ALL, "C");
        SetUp();
    }
    DOS_REGS query(uint8_t *rec)
    {
        memset(rec, 0xAA, 34);
        return dos_call(DOS_AX(DOS_FN_COUNTRY, 0), rec);
    }
};

} // namespace

TEST_F(Country, NoneUnderTheCLocale)
{
    uint8_t rec[36];
    for (const char *plain : {"", "C", "POSIX", "C.UTF-8"}) {
        if (*plain)
            setenv("LANG", plain, 1);
        DOS_REGS r = query(rec);
        EXPECT_EQ(r.carry, 1) << plain;
        EXPECT_EQ(r.ax, 2) << plain;
        EXPECT_EQ(rec[0], 0xAA) << plain;   // nothing written
    }
    // A locale that cannot be loaded gives none either.
    setenv("LANG", "xx_NOWHERE.UTF-8", 1);
    EXPECT_EQ(query(rec).carry, 1);
}

TEST_F(Country, FromTheEnvironmentsLocale)
{
    const struct {
        const char *name;
        int order;
        const char *symbol;
        char thousands, decimal, date, time;
        int format, digits, clock, code;
    } cases[] = {
        // The euro sign is not in code page 850: the international symbol.
        {"de_DE", 1, "EUR", '.', ',', '.', ':', 3, 2, 1, 49},
        {"en_US", 0, "$", ',', '.', '/', ':', 0, 2, 0, 1},
        {"en_GB", 1, "\x9C", ',', '.', '/', ':', 0, 2, 1, 44},
        // Separators outside the code page fall back to "/" and ":".
        {"ja_JP", 2, "JPY", ',', '.', '/', ':', 0, 0, 1, 81},
    };
    for (const auto &c : cases) {
        if (!haveLocale(c.name))
            GTEST_SKIP() << "locales cannot be built here";
        setenv("LANG", (std::string(c.name) + ".UTF-8").c_str(), 1);
        uint8_t rec[36];
        rec[34] = rec[35] = 0x77;
        DOS_REGS r = query(rec);
        ASSERT_EQ(r.carry, 0) << c.name;
        EXPECT_EQ(rec[0] | rec[1] << 8, c.order) << c.name;
        EXPECT_STREQ((const char *)rec + 2, c.symbol) << c.name;
        EXPECT_EQ(rec[7], (uint8_t)c.thousands) << c.name;
        EXPECT_EQ(rec[8], 0) << c.name;
        EXPECT_EQ(rec[9], (uint8_t)c.decimal) << c.name;
        EXPECT_EQ(rec[11], (uint8_t)c.date) << c.name;
        EXPECT_EQ(rec[13], (uint8_t)c.time) << c.name;
        EXPECT_EQ(rec[15], c.format) << c.name;
        EXPECT_EQ(rec[16], c.digits) << c.name;
        EXPECT_EQ(rec[17] & 1, c.clock) << c.name;
        EXPECT_EQ(r.bx, c.code) << c.name;
        EXPECT_EQ(rec[34], 0x77) << c.name;     // 34 bytes, no more
    }
}

TEST_F(Country, CategoriesAndTheProgramsOwnLocale)
{
    if (!haveLocale("de_DE") || !haveLocale("en_US"))
        GTEST_SKIP() << "locales cannot be built here";
    uint8_t rec[34];

    // LC_ALL wins over LANG; a category's own variable over LANG.
    setenv("LANG", "en_US.UTF-8", 1);
    setenv("LC_TIME", "de_DE.UTF-8", 1);
    ASSERT_EQ(query(rec).carry, 0);
    EXPECT_EQ(rec[0], 1);                 // German date order
    EXPECT_EQ(rec[2], '$');               // American currency
    setenv("LC_ALL", "C", 1);
    EXPECT_EQ(query(rec).carry, 1);

    // A locale the program set itself is used before the environment's.
    ASSERT_NE(setlocale(LC_ALL, "de_DE.UTF-8"), nullptr);
    ASSERT_EQ(query(rec).carry, 0);
    EXPECT_EQ(rec[9], ',');
    // The call leaves the program's locale as it was.
    EXPECT_STREQ(setlocale(LC_ALL, nullptr), "de_DE.UTF-8");
}
