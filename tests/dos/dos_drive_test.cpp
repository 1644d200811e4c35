/* Drive D:, the working directory the default path cannot hold, and the
   name lookup's edges: names of dots, punctuation, listings that fail and
   listings read once. */
#include <gtest/gtest.h>
#include <fcntl.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <set>
#include <string>
#include "kelp.h"
#include "dos.h"
#include "dos_test.h"
#include "childrun.h"
#include "dos_call.h"
#include "temp_dir.h"

namespace {

int err(const DOS_REGS &r) { return r.carry ? r.ax : 0; }

/* A working directory of 100 characters: the host shows it as D:. */
class DriveD : public ::testing::Test {
protected:
    TempDir top{"hostdir.", TempDir::kEnter};
    std::string deep;

    void SetUp() override
    {
        deep = top.path + "/" + std::string(40, 'd');
        top.mkdir(deep.substr(top.path.size() + 1));
        deep += "/" + std::string(99 - deep.size(), 'e');
        ASSERT_EQ(mkdir(deep.c_str(), 0777), 0);
        ASSERT_EQ(chdir(deep.c_str()), 0);
        dos_test_reset();
        k_inst(&K_FILE, nullptr);
    }
    void TearDown() override { dos_test_reset(); }

    void put(const std::string &rel, const std::string &bytes = "x") const
    {
        top.put(deep.substr(top.path.size() + 1) + "/" + rel, bytes);
    }
    void dir(const std::string &rel) const
    {
        ASSERT_EQ(mkdir((deep + "/" + rel).c_str(), 0777), 0);
    }
};

std::set<std::string> listOf(const char *pattern)
{
    TEXT buf[128], name[13];
    void *h = nullptr;
    std::set<std::string> out;
    k_scpy(buf, pattern);
    if (k_open(&h, buf, K_FMT_DIRECTORY) != 0)
        return {"<refused>"};
    while (k_iow(h, K_REQ_READ, name, nullptr) == 0)
        out.insert(name);
    k_close(h);
    return out;
}

}  // namespace

TEST_F(DriveD, IsTheCurrentDriveRootedInTheWorkingDirectory)
{
    TEXT path[128], out[128];
    k_getpth(path);
    EXPECT_STREQ((const char *)path, "LOC::D:\\");
    put("in.wav", "deep");
    dir("sub");
    put("sub/x.dat", "sub");
    top.put("IN.WAV", "top");

    /* names without a drive, and \X, live in the working directory */
    for (const char *name : {"IN.WAV", "\\IN.WAV", "D:IN.WAV", "SUB\\..\\IN.WAV"}) {
        SCOPED_TRACE(name);
        void *h = nullptr;
        k_scpy(out, name);
        ASSERT_EQ(k_open(&h, out, 0), 0);
        TEXT got[8] = {};
        EXPECT_EQ(k_read(h, got, 4), 4);
        EXPECT_STREQ((const char *)got, "deep");
        k_close(h);
    }
    /* ".." never leaves the drive's root */
    for (const char *name : {"..\\IN.WAV", "\\..\\IN.WAV", "SUB\\..\\..\\IN.WAV"}) {
        SCOPED_TRACE(name);
        void *h = nullptr;
        k_scpy(out, name);
        EXPECT_EQ(k_open(&h, out, 0), -42);
    }
    EXPECT_EQ(err(dos_call(DOS_AX(DOS_FN_CHDIR, 0), "..")), 3);

    /* 3Bh and 47h work within D:, and C:'s current directory is its root */
    TEXT cd[66];
    k_scpy(out, "\\SUB\\");
    EXPECT_EQ(k_defdir(out, K_DEF_SET), 0);
    EXPECT_EQ(k_defdir(cd, K_DEF_GET), 0);
    EXPECT_STREQ((const char *)cd, "\\SUB\\");
    DOS_REGS r = dos_call(DOS_AX(DOS_FN_OPEN, DOS_ACCESS_READ), "X.DAT");
    EXPECT_EQ(err(r), 0);
    dos_call(DOS_AX(DOS_FN_CLOSE, 0), nullptr, r.ax);
    EXPECT_EQ(err(dos_call(DOS_AX(DOS_FN_RMDIR, 0), "\\SUB")), 16);     /* the current directory */
    k_scpy(out, "..");
    EXPECT_EQ(k_defdir(out, K_DEF_SET), 0);
    EXPECT_EQ(k_defdir(cd, K_DEF_GET), 0);
    EXPECT_STREQ((const char *)cd, "\\");
    char c[64] = "?";
    r = DOS_REGS{};
    r.ax = 0x4700;
    r.dx = 3;
    r.ds = c;
    dos_int21(&r);
    EXPECT_EQ(err(r), 0);
    EXPECT_STREQ(c, "");

    /* the lists: C: and D:; D:'s root lists no "." or ".." */
    EXPECT_EQ(listOf("D:\\*.*"), (std::set<std::string>{"IN.WAV", "SUB"}));
    EXPECT_EQ(listOf("D:\\SUB\\"), (std::set<std::string>{".", "..", "X.DAT"}));
    TEXT drv[3];
    std::string drives;
    void *h = nullptr;
    ASSERT_EQ(k_open(&h, (TEXT *)"LOC::", K_FMT_DRIVES), 0);
    while (k_iow(h, K_REQ_READ, drv, nullptr) == 0)
        drives += (const char *)drv;
    k_close(h);
    EXPECT_EQ(drives, "C:D:");

    /* 36h and the disk information report the file system holding it */
    K_DINFO d{};
    EXPECT_EQ(k_dinfo((TEXT *)"D:\\", &d), 0);
    EXPECT_GT(d.size, 0u);
    EXPECT_EQ(d.media, 0x8002);
    EXPECT_EQ(err(dos_call(DOS_AX(DOS_FN_DFREE, 0), nullptr, 0, 0, 5)), 0);
    EXPECT_EQ(dos_call(DOS_AX(DOS_FN_DFREE, 0), nullptr, 0, 0, 5).ax, 0xFFFF);
    EXPECT_EQ(err(dos_call(DOS_AX(DOS_FN_IOCTL, DOS_IOCTL_GETMAP), nullptr, 4)), 0);
    EXPECT_EQ(err(dos_call(DOS_AX(DOS_FN_IOCTL, DOS_IOCTL_GETMAP), nullptr, 5)), 15);

    /* C: named explicitly is the host root; a rename never crosses drives */
    EXPECT_EQ(err(dos_call(DOS_AX(DOS_FN_CHDIR, 0), "C:\\")), 0);
    r = DOS_REGS{};
    r.ax = 0x5600;
    r.ds = (void *)"IN.WAV";
    r.es = (void *)"C:\\TMP\\GONE.WAV";
    dos_int21(&r);
    EXPECT_EQ(err(r), 17);
}

/* A drive is a letter: a name behind "@:" is on no drive, not on the
   current one. */
TEST_F(DriveD, ADriveIsALetter)
{
    put("IN.WAV", "deep");
    for (const char *name : {"@:IN.WAV", "@:\\IN.WAV"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(err(dos_call(DOS_AX(DOS_FN_OPEN, DOS_ACCESS_READ), name)), 15);
    }
    EXPECT_EQ(err(dos_call(DOS_AX(DOS_FN_CHDIR, 0), "@:\\")), 15);
    DOS_REGS r = dos_call(DOS_AX(DOS_FN_OPEN, DOS_ACCESS_READ), "d:IN.WAV");
    EXPECT_EQ(err(r), 0);
    dos_call(DOS_AX(DOS_FN_CLOSE, 0), nullptr, r.ax);
}

/* A working directory removed before the run: D: holds nothing, and
   nothing is made there or anywhere else. */
TEST(DriveGone, HoldsNothing)
{
    TempDir top{"hostdir.", TempDir::kEnter};
    std::string gone = top.path + "/gone";
    top.mkdir("gone");
    ASSERT_EQ(chdir(gone.c_str()), 0);
    ASSERT_EQ(rmdir(gone.c_str()), 0);
    top.put("IN.WAV", "top");
    dos_test_reset();
    k_inst(&K_FILE, nullptr);
    TEXT path[128];
    k_getpth(path);
    EXPECT_STREQ((const char *)path, "LOC::D:\\");
    void *h = nullptr;
    EXPECT_EQ(k_open(&h, (TEXT *)"IN.WAV", 0), -33);
    EXPECT_LT(k_open(&h, (TEXT *)"OUT.WVE", 0x102), 0);
    EXPECT_EQ(listOf("*.*"), std::set<std::string>{});
    EXPECT_FALSE(top.exists("OUT.WVE"));
    EXPECT_FALSE(top.exists("gone"));
    dos_test_reset();
}

/* A working directory whose capitals name another directory first
   (abc beside ABC) is shown as D:, so its names stay its own. */
TEST(DriveCapitals, NameAnotherDirectory)
{
    TempDir top("hostdir.", TempDir::kEnter);
    top.mkdir("abc");
    top.mkdir("ABC");
    top.put("abc/IN.WAV", "mine");
    top.put("ABC/IN.WAV", "other");
    ASSERT_EQ(chdir((top.path + "/abc").c_str()), 0);
    dos_test_reset();
    k_inst(&K_FILE, nullptr);
    TEXT path[128], got[8] = {0};
    k_getpth(path);
    EXPECT_STREQ((const char *)path, "LOC::D:\\");
    void *h = nullptr;
    ASSERT_EQ(k_open(&h, (TEXT *)"IN.WAV", 0), 0);
    EXPECT_EQ(k_read(h, got, 4), 4);
    k_close(h);
    EXPECT_STREQ((const char *)got, "mine");
    dos_test_reset();
}

/* The capitals' own directory stays C:'s current directory. */
TEST(DriveCapitals, NameTheirOwnDirectory)
{
    TempDir top("hostdir.", TempDir::kEnter);
    top.mkdir("abc");
    top.mkdir("ABC");
    ASSERT_EQ(chdir((top.path + "/ABC").c_str()), 0);
    dos_test_reset();
    EXPECT_EQ(dos_call(DOS_AX(DOS_FN_CURDISK, 0)).ax & 0xFF, 2);
    dos_test_reset();
}

/* A component of dots only names nothing the host has; "." and ".."
   keep their meaning, and a closing dot never makes one of them. */
TEST(Names, ComponentsOfDotsOnly)
{
    TempDir d("hostdir.", TempDir::kEnter);
    d.mkdir("sub");
    d.put("sub/in.dat", "x");
    d.put("in.dat", "y");
    dos_test_reset();
    const struct { uint16_t ax; const char *name; int err; } rows[] = {
        {0x3D00, "...", 2},
        {0x3D00, "....", 2},
        {0x3D00, "SUB\\...\\IN.DAT", 3},
        {0x3D00, "SUB\\...", 2},
        {0x3C00, "...", 3},
        {0x3C00, "SUB\\....", 3},
        {0x3900, "...", 3},
        {0x3B00, "...", 2},
        {0x3D00, "SUB\\..\\IN.DAT", 0},
        {0x3D00, ".\\SUB\\.\\IN.DAT", 0},
    };
    for (auto &c : rows) {
        SCOPED_TRACE(c.name);
        DOS_REGS r = dos_call(c.ax, c.name);
        EXPECT_EQ(err(r), c.err);
        if (!r.carry && (c.ax >> 8) == 0x3D)
            dos_call(DOS_AX(DOS_FN_CLOSE, 0), nullptr, r.ax);
    }
    EXPECT_EQ(d.get("in.dat"), "y");
}

/* Host names with the punctuation the parse lets through are matched,
   listed, searched and created as they are; wildcards stay refused. */
TEST(Names, Punctuation)
{
    TempDir d("hostdir.", TempDir::kEnter);
    for (const char *n : {"a+b.wav", "x,y;z", "[1]=2.txt", "ok.wav"})
        d.put(n, n);
    dos_test_reset();
    k_inst(&K_FILE, nullptr);
    EXPECT_EQ(listOf("*.*"),
              (std::set<std::string>{".", "..", "A+B.WAV", "X,Y;Z", "[1]=2.TXT", "OK.WAV"}));
    EXPECT_EQ(listOf("*.WAV"), (std::set<std::string>{"A+B.WAV", "OK.WAV"}));
    EXPECT_EQ(listOf("?1]=2.*"), (std::set<std::string>{"[1]=2.TXT"}));
    K_INFO info{};
    EXPECT_EQ(k_finfo((TEXT *)"A+B.WAV", &info), 0);
    EXPECT_EQ(info.size, 7u);
    void *h = nullptr;
    EXPECT_EQ(k_open(&h, (TEXT *)"X,Y;Z", 0), 0);
    k_close(h);
    EXPECT_EQ(k_open(&h, (TEXT *)"N;1=[2]", 0x102), 0);
    k_close(h);
    EXPECT_TRUE(d.exists("N;1=[2]"));
    for (const char *n : {"A*B.WAV", "A?B.WAV"}) {
        EXPECT_EQ(err(dos_call(DOS_AX(DOS_FN_OPEN, DOS_ACCESS_READ), n)), 2) << n;
        EXPECT_EQ(err(dos_call(DOS_AX(DOS_FN_CREATE, 0), n)), 3) << n;
    }
}

/* A directory that cannot be listed for want of descriptors is too
   many open files (4), not a missing path; a missing one stays 3. */
TEST(Names, ListingsThatFail)
{
    TempDir d("hostdir.", TempDir::kEnter);
    d.mkdir("sub");
    d.put("sub/in.dat");
    ChildRun c = runChild([] {
        dos_test_reset();
        int spare = dup(0);
        close(spare);
        struct rlimit l = {(rlim_t)spare, (rlim_t)spare};
        setrlimit(RLIMIT_NOFILE, &l);
        uint8_t dta[43];
        DOS_REGS r{};
        r.ax = 0x1A00;
        r.ds = dta;
        dos_int21(&r);
        int e[5] = {err(dos_call(DOS_AX(DOS_FN_OPEN, DOS_ACCESS_READ), "SUB\\IN.DAT")), err(dos_call(DOS_AX(DOS_FN_CREATE, 0), "SUB\\NEW.DAT")),
                    err(dos_call(DOS_AX(DOS_FN_FINDFIRST, 0), "SUB\\*.*")), err(dos_call(DOS_AX(DOS_FN_FINDFIRST, 0), "SUB\\IN.DAT")),
                    err(dos_call(DOS_AX(DOS_FN_OPEN, DOS_ACCESS_READ), "NONE\\IN.DAT"))};
        for (int v : e)
            printf("%d ", v);
        fflush(stdout);
    });
    EXPECT_EQ(c.out, "4 4 4 4 4 ");
    EXPECT_FALSE(d.exists("sub/NEW.DAT"));
    EXPECT_EQ(err(dos_call(DOS_AX(DOS_FN_OPEN, DOS_ACCESS_READ), "NONE\\IN.DAT")), 3);
}

/* The lookup lists a directory once while it stays unchanged: the input
   and the output of one run, a path through "..", a missing output. */
TEST(Names, DirectoriesListedOnce)
{
    TempDir d("hostdir.", TempDir::kEnter);
    d.mkdir("sub");
    d.put("sub/in.wav", "x");
    usleep(100000);             /* let the directories' time stamps settle */
    dos_test_reset();
    dos_call(DOS_AX(DOS_FN_CURDISK, 0));           /* the drives decided, as at start */
    unsigned long before = dos_test_listings();
    DOS_REGS r = dos_call(DOS_AX(DOS_FN_OPEN, DOS_ACCESS_READ), "SUB\\..\\SUB\\IN.WAV");
    ASSERT_EQ(err(r), 0);
    dos_call(DOS_AX(DOS_FN_CLOSE, 0), nullptr, r.ax);
    EXPECT_EQ(dos_test_listings() - before, 2u);   /* the working directory, sub */
    EXPECT_EQ(err(dos_call(DOS_AX(DOS_FN_ATTRIB, DOS_ATTR_GET), "SUB\\OUT.WVE")), 2);
    EXPECT_EQ(err(dos_call(DOS_AX(DOS_FN_ATTRIB, DOS_ATTR_GET), "SUB\\IN.WAV")), 0);
    EXPECT_EQ(dos_test_listings() - before, 2u);
    /* a change shows at once */
    d.put("sub/Out.wve", "y");
    EXPECT_EQ(err(dos_call(DOS_AX(DOS_FN_ATTRIB, DOS_ATTR_GET), "SUB\\OUT.WVE")), 0);
    EXPECT_EQ(dos_test_listings() - before, 3u);
}
