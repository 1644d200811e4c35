/* Name completion of LOC::: part-by-part completion from the related name
   and the default path, the limits of each part, the wildcard flags. */
#include "kelp.h"
#include "loc_tmpdir.h"
#include <gtest/gtest.h>
#include <string>

namespace {

struct Done {
    const char *name, *related, *defpath;
    const char *out;
    UBYTE device, path, nm, ext, flags;
};

const Done completions[] = {
    {"IN", ".WAV", "C:\\WORK\\", "C:\\WORK\\IN.WAV", 2, 6, 2, 4, 0},
    {"IN.TXT", ".WAV", "C:\\WORK\\", "C:\\WORK\\IN.TXT", 2, 6, 2, 4, 0},
    {".WVE", "C:\\WORK\\IN.WAV", "C:\\WORK\\", "C:\\WORK\\IN.WVE", 2, 6, 2, 4, 0},
    {"d:\\snd\\out", ".WVE", "C:\\WORK\\", "D:\\SND\\OUT.WVE", 2, 5, 3, 4, 0},
    {"*.TXT", nullptr, "C:\\WORK\\", "C:\\WORK\\*.TXT", 2, 6, 1, 4, 0x03},
    {"IN.*", nullptr, "C:\\WORK\\", "C:\\WORK\\IN.*", 2, 6, 2, 2, 0x05},
    {"?.?", nullptr, "C:\\WORK\\", "C:\\WORK\\?.?", 2, 6, 1, 2, 0x07},
    /* a dot in the directory starts no extension */
    {"C:\\A.B\\FILE", nullptr, "C:\\WORK\\", "C:\\A.B\\FILE", 2, 5, 4, 0, 0},
    /* parts are taken independently */
    {"D:", nullptr, "C:\\WORK\\", "D:\\WORK\\", 2, 6, 0, 0, 0},
    {"", nullptr, "C:\\WORK\\", "C:\\WORK\\", 2, 6, 0, 0, 0},
    {"X", "E:\\R\\Y.Z", "C:\\WORK\\", "E:\\R\\X.Z", 2, 3, 1, 2, 0},
    {"SUB\\X", nullptr, "C:\\WORK\\", "C:SUB\\X", 2, 4, 1, 0, 0},
    /* the default never gives a name or an extension */
    {"", nullptr, "C:\\WORK\\OLD.TXT", "C:\\WORK\\", 2, 6, 0, 0, 0},
    /* wildcards of the related name count where they are taken */
    {"A", "*.DAT", "C:\\", "C:\\A.DAT", 2, 1, 1, 4, 0},
    {"A", "*.D?T", "C:\\", "C:\\A.D?T", 2, 1, 1, 4, 0x05},
    /* upper case through the code page, accents kept */
    {"caf\x82.txt", nullptr, "c:\\", "C:\\CAF\x90.TXT", 2, 1, 4, 4, 0},
    /* longest parts */
    {"ABCDEFGH.XYZ", nullptr, "C:\\", "C:\\ABCDEFGH.XYZ", 2, 1, 8, 4, 0},
    {"A B.C D", nullptr, "C:\\", "C:\\A B.C D", 2, 1, 3, 4, 0},
};

TEST(LocFparse, CompletesPartByPart)
{
    for (const Done &c : completions) {
        TEXT out[128];
        K_FPARSE pf = {5, 9, 9, 9, 9, 9};
        SCOPED_TRACE(c.name);
        ASSERT_EQ(loc_fparse(c.name, c.related, c.defpath, out, &pf), 0);
        EXPECT_STREQ(out, c.out);
        EXPECT_EQ(pf.system, 5);
        EXPECT_EQ(pf.device, c.device);
        EXPECT_EQ(pf.path, c.path);
        EXPECT_EQ(pf.name, c.nm);
        EXPECT_EQ(pf.ext, c.ext);
        EXPECT_EQ(pf.flags, c.flags);
    }
}

struct Bad {
    std::string name, related, defpath;
    SWORD code;
};

std::string dir64() { return "\\" + std::string(62, 'D') + "\\"; }

const Bad refusals[] = {
    {"ABCDEFGHI", "", "C:\\", -38},
    {"A.ABCD", "", "C:\\", -38},
    {"AB:X", "", "C:\\", -41},
    {"\t:X", "", "C:\\", -41},
    {"C:" + dir64() + "X", "", "C:\\", 0},
    {"C:" + dir64().insert(1, "D") + "X", "", "C:\\", -42},
    {"A\tB", "", "C:\\", -38},
    {"A.\tB", "", "C:\\", -38},
    {"\\A\tB\\X", "", "C:\\", -42},
    {"A\xB0", "", "C:\\", -38},
    {"A\r", "", "C:\\", -38},
    /* name first, then the related name, then the default */
    {"AB:X", "ABCDEFGHI", "C:\\", -41},
    {"ABCDEFGHI", "AB:", "C:\\", -38},
    {"X", "AB:", "ABC:\\", -41},
    {"X", "", "C:" + dir64().insert(1, "D"), -42},
    /* nothing longer than a 128-byte work area is taken */
    {std::string(127, 'A'), "", "C:\\", -38},
    {"C:\\" + std::string(300, 'A'), "", "C:\\", -38},
    {"X", std::string(200, '\\'), "C:\\", -38},
    {"X", "", "C:\\" + std::string(200, 'A') + "\\", -38},
};

TEST(LocFparse, RefusesPartsBeyondTheirLimits)
{
    for (const Bad &c : refusals) {
        TEXT out[128];
        K_FPARSE pf = {5, 9, 9, 9, 9, 9};
        SCOPED_TRACE(c.name + " | " + c.related + " | " + c.defpath);
        k_bfil(out, sizeof out, 'Z');
        SWORD e = loc_fparse(c.name.c_str(), c.related.c_str(), c.defpath.c_str(), out, &pf);
        EXPECT_EQ(e, c.code);
        if (e < 0) {
            /* nothing written on a refusal */
            EXPECT_EQ(out[0], 'Z');
            EXPECT_EQ(pf.device, 9);
            EXPECT_EQ(pf.flags, 9);
        }
    }
}

TEST(LocFparse, SplitsAName)
{
    K_FPARSE p = {};
    ASSERT_EQ(loc_splitname("", &p), 0);
    EXPECT_EQ(p.device + p.path + p.name + p.ext, 0);
    ASSERT_EQ(loc_splitname("C:\\DIR\\SUB\\NAME.EXT", &p), 0);
    EXPECT_EQ(p.device, 2);
    EXPECT_EQ(p.path, 9);
    EXPECT_EQ(p.name, 4);
    EXPECT_EQ(p.ext, 4);
    /* only the first colon ends the device */
    ASSERT_EQ(loc_splitname("C:A:B", &p), 0);
    EXPECT_EQ(p.device, 2);
    EXPECT_EQ(p.name, 3);
}

/* Without a default path the host's current drive and directory stand in. */
class LocFparseHost : public LocDir {};

TEST_F(LocFparseHost, WithoutDefaultUsesTheHostDirectory)
{
    TEXT out[128];
    K_FPARSE pf;
    ASSERT_EQ(loc_fparse("in", ".wav", nullptr, out, &pf), 0);
    EXPECT_EQ(std::string(out), dos + "IN.WAV");
    EXPECT_EQ(pf.path, dos.size() - 2);
}

TEST_F(LocFparseHost, ResolvesThroughTheDefaultPath)
{
    TEXT out[128], in[128];
    K_FPARSE pf;
    ASSERT_EQ(k_fparse("in", ".WAV", in, &pf), 0);
    EXPECT_EQ(std::string(in), "LOC::" + dos + "IN.WAV");
    EXPECT_EQ(pf.system, 5);
    EXPECT_EQ(pf.device, 2);
    /* the converter's output name: the input's parts with .WVE */
    ASSERT_EQ(k_fparse(".WVE", in, out, nullptr), 0);
    EXPECT_EQ(std::string(out), "LOC::" + dos + "IN.WVE");
    in[0] = 'l';
    in[2] = 'c';
    ASSERT_EQ(k_fparse(".WVE", in, out, nullptr), 0);
    EXPECT_EQ(std::string(out), "LOC::" + dos + "IN.WVE");
    ASSERT_EQ(k_fparse("LOC::D:\\SND\\OUT", ".WVE", out, nullptr), 0);
    EXPECT_STREQ(out, "LOC::D:\\SND\\OUT.WVE");
    EXPECT_EQ(k_fparse("TOOLONGNAME", ".WAV", out, nullptr), -38);
}

} // namespace
