/* Name resolution and the default path, on the tests' own filing
   systems; the host's current drive and directory on the host layer. */
#include <gtest/gtest.h>
#include <string>
#include <string.h>
#include <unistd.h>
#include "fakefs.h"

class Names : public testing::Test {
protected:
    void SetUp() override { fake::setUp(); }
};

TEST_F(Names, FilingSystemComesFromNameThenRelatedThenDefault)
{
    static const struct {
        const char *name, *related;
        const char *fs, *gotName, *gotRelated, *gotDefpath;
    } rows[] = {
        { "A", nullptr, "TST::", "A", "(null)", "C:\\WORK\\" },
        { "A", ".WAV", "TST::", "A", ".WAV", "C:\\WORK\\" },
        { "oth::A", nullptr, "OTH::", "A", "(null)", "(null)" },
        { "A", "oth::.WVE", "OTH::", "A", ".WVE", "(null)" },
        { "tst::A", "Oth::X.WVE", "TST::", "A", "X.WVE", "C:\\WORK\\" },
        { "OTH::", "tst::B", "OTH::", "", "B", "(null)" },
        { "ABC:X", nullptr, "TST::", "ABC:X", "(null)", "C:\\WORK\\" },
        { "LOC:", nullptr, "TST::", "LOC:", "(null)", "C:\\WORK\\" },
    };
    for (const auto &row : rows) {
        KFSYS *fs = nullptr;
        memset(&_PF, 0xEE, sizeof _PF);
        EXPECT_EQ(resolveName(row.name, row.related, &fs), 0) << row.name;
        ASSERT_NE(fs, nullptr);
        EXPECT_STREQ(fs->name, row.fs) << row.name;
        EXPECT_EQ(fake::gotName, row.gotName) << row.name;
        EXPECT_EQ(fake::gotRelated, row.gotRelated) << row.name;
        EXPECT_EQ(fake::gotDefpath, row.gotDefpath) << row.name;
        EXPECT_EQ(std::string(nameScratch), std::string(row.fs) + "C:\\WORK\\" + row.gotName);
        EXPECT_EQ(_PF.system, 5);
    }
}

TEST_F(Names, UnregisteredPrefixesAreRefused)
{
    KFSYS *fs = nullptr;
    EXPECT_EQ(resolveName("XYZ::A", nullptr, &fs), -19);
    EXPECT_EQ(resolveName("A", "xyz::.WAV", &fs), -19);
    EXPECT_EQ(resolveName("tst::A", "XYZ::.WAV", &fs), -19);
    EXPECT_EQ(fake::parses, 0);
    k_scpy(_DEFPATH, "XYZ::C:\\");
    EXPECT_EQ(resolveName("A", ".WAV", &fs), -19);
    _DEFPATH[0] = 0;                    /* no default filing system at all */
    EXPECT_EQ(resolveName("A", nullptr, &fs), -19);
    EXPECT_EQ(resolveName("oth::A", nullptr, &fs), 0);
    EXPECT_EQ(fake::gotDefpath, "(null)");
}

TEST_F(Names, FparseHandsOverTheWholeBufferAndRecord)
{
    TEXT out[128];
    K_FPARSE pf;
    memset(out, 'x', sizeof out);
    EXPECT_EQ(k_fparse("IN", ".WAV", out, &pf), 0);
    EXPECT_STREQ(out, "TST::C:\\WORK\\IN");
    EXPECT_EQ(memcmp(out, nameScratch, sizeof out), 0);
    EXPECT_EQ(pf.system, 5);
    EXPECT_EQ(pf.device, 2);
    EXPECT_EQ(pf.path, 6);
    EXPECT_EQ(pf.name, 2);
    EXPECT_EQ(k_fparse("IN", nullptr, out, nullptr), 0);

    /* a refusal leaves the caller's buffers alone */
    memset(out, 'x', sizeof out);
    memset(&pf, 0x55, sizeof pf);
    EXPECT_EQ(k_fparse("BAD", nullptr, out, &pf), -38);
    EXPECT_EQ(out[0], 'x');
    EXPECT_EQ(out[127], 'x');
    EXPECT_EQ(pf.device, 0x55);
    EXPECT_EQ(k_fparse("XYZ::A", nullptr, out, &pf), -19);
    EXPECT_EQ(out[0], 'x');
}

TEST_F(Names, SetPathKeepsPrefixDriveAndDirectoryOnly)
{
    TEXT out[128];
    EXPECT_EQ(k_setpth("oth::FILE.DAT"), 0);
    EXPECT_EQ(fake::last.slot, 8);
    EXPECT_EQ(fake::last.path, "C:\\WORK\\FILE.DAT");
    EXPECT_EQ(k_getpth(out), 0);
    EXPECT_STREQ(out, "OTH::C:\\WORK\\");

    /* a directory that does not exist, or a refused name: unchanged */
    EXPECT_EQ(k_setpth("tst::NODIR"), -42);
    EXPECT_EQ(k_setpth("BAD"), -38);
    EXPECT_EQ(k_setpth("ABC::X"), -19);
    EXPECT_STREQ(_DEFPATH, "OTH::C:\\WORK\\");
    EXPECT_EQ(k_testpth("NODIR"), -42);
    EXPECT_EQ(k_testpth("HERE"), 0);
}

TEST_F(Names, ChdirNamesTheNeighbourWithItsPrefix)
{
    TEXT out[128] = "untouched";
    fake::chdirOut = "C:\\WORK\\SUB\\";
    EXPECT_EQ(k_chdir("oth::X", out, 2, "SUB"), 0);
    EXPECT_STREQ(out, "OTH::C:\\WORK\\SUB\\");
    EXPECT_EQ(fake::last.slot, 10);
    EXPECT_EQ(fake::last.path, "C:\\WORK\\X");
    EXPECT_EQ(fake::last.arg, "SUB");
    EXPECT_EQ(fake::last.a, 2u);
    EXPECT_STREQ(_DEFPATH, "TST::C:\\WORK\\");

    k_scpy(out, "untouched");
    EXPECT_EQ(k_chdir("X", out, 3, nullptr), -2);
    EXPECT_STREQ(out, "untouched");
    /* a directory name that leaves no room for the prefix */
    fake::chdirOut = std::string(125, 'D');
    EXPECT_EQ(k_chdir("X", out, 1, nullptr), -38);
    EXPECT_STREQ(out, "untouched");
}

/* The host side: the current drive and directory. */
TEST(Defaults, ArgumentsAreCheckedBeforeTheHostIsAsked)
{
    TEXT buf[80];
    k_scpy(buf, "C:\\WORK");
    EXPECT_EQ(k_defdir(buf, K_DEF_SET), -42);
    EXPECT_EQ(k_defdir(buf, 9), -2);
    static const char *bad[] = { "C:\\", "C", "1:", ":", "", "CD:", ":C" };
    for (const char *b : bad) {
        k_scpy(buf, b);
        EXPECT_EQ(k_defdev(buf, K_DEF_SET), -2) << b;
    }
    EXPECT_EQ(k_defdev(buf, 0), -2);
    K_OSERR = 9;
    k_scpy(buf, "Q:");
    EXPECT_EQ(k_defdev(buf, K_DEF_SET), -41);   /* no such drive */
    EXPECT_EQ(K_OSERR, 9u);                     /* not through the gate */
}

static std::string hostDir(void)
{
    char cwd[1024];
    std::string d;
    if (!getcwd(cwd, sizeof cwd))
        return d;
    for (const char *p = cwd; *p; p++)
        d += *p == '/' ? '\\' : (char)toupper((unsigned char)*p);
    if (d.size() > 1)
        d += '\\';
    return d;
}

TEST(Defaults, CurrentDriveAndDirectoryComeFromTheHost)
{
    TEXT buf[80];
    ASSERT_EQ(chdir("/tmp"), 0);
    EXPECT_EQ(k_defdev(buf, K_DEF_GET), 0);
    EXPECT_STREQ(buf, "C:");
    k_scpy(buf, "c:");
    EXPECT_EQ(k_defdev(buf, K_DEF_SET), 0);
    EXPECT_EQ(k_defdir(buf, K_DEF_GET), 0);
    EXPECT_EQ(std::string(buf), hostDir());

    static const char *sets[] = { "\\", "\\TMP\\", "\\TMP\\   ", "\\TMP" };
    for (const char *s : sets) {
        ASSERT_EQ(chdir("/"), 0);
        k_scpy(buf, s);
        EXPECT_EQ(k_defdir(buf, K_DEF_SET), 0) << s;
        EXPECT_EQ(k_defdir(buf, K_DEF_GET), 0);
        EXPECT_STREQ(buf, s[1] ? "\\TMP\\" : "\\") << s;
    }
    k_scpy(buf, "\\NO_SUCH_DIRECTORY_HERE\\");
    EXPECT_EQ(k_defdir(buf, K_DEF_SET), -42);
    EXPECT_EQ(K_OSERR, 3u);
}
