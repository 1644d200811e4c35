// wve set: two header fields changed and nothing else, the file replaced
// as every output of the tool is.
#include <sys/stat.h>

#include <cmath>

#include "wve_tool_run.h"

using namespace wvetest;

namespace {

// A second of a 500 Hz sine at half scale, 8000 Hz 16-bit.
Bytes toneWav()
{
    Bytes d;
    for (int i = 0; i < 8000; i++)
        sndpack::put16(d, (unsigned)(int)std::lrint(16384 * std::sin(2 * M_PI * 500 * i / 8000.0)) & 0xFFFF);
    return wavFile(8000, 16, d);
}

void writeText(const std::string &path, const std::string &s) { sndpack::writeBytes(path, Bytes(s.begin(), s.end())); }

// set changes the repeats and the silence, every other byte kept, the
// file replaced by a new one; what is not a .WVE file is left alone.
TEST(Set, ChangesTwoFieldsOnly)
{
    TempDir dir;
    sndpack::writeBytes(dir.at("a.wav"), toneWav());
    ASSERT_EQ(wveRun({"convert", "-q", "a.wav", "-r", "2", "-s", "5"}, dir.path).code, 0);
    std::string before = sndpack::slurp(dir.at("a.WVE"));
    before[27] = 7;   // a spare byte set: kept as it is
    writeText(dir.at("a.WVE"), before);
    struct stat st0, st1;
    ASSERT_EQ(stat(dir.at("a.WVE").c_str(), &st0), 0);
    Result r = wveRun({"set", "-r", "0", "a.WVE"}, dir.path);
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, "a.WVE: repeats 1, silence 5/32 s, total time 1.18025 seconds\n");
    ASSERT_EQ(stat(dir.at("a.WVE").c_str(), &st1), 0);
    EXPECT_NE(st0.st_ino, st1.st_ino);
    std::string after = sndpack::slurp(dir.at("a.WVE"));
    EXPECT_EQ(headerOf(after).Repeats, 1);
    EXPECT_EQ(headerOf(after).SilenceInTicks, 5);
    r = wveRun({"set", "--silence=32", "-q", "a.WVE"}, dir.path);
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, "");
    after = sndpack::slurp(dir.at("a.WVE"));
    ASSERT_EQ(after.size(), before.size());
    for (size_t i = 0; i < after.size(); i++) {
        if (i < 22 || i > 25) {
            ASSERT_EQ(after[i], before[i]) << i;
        }
    }
    EXPECT_EQ(headerOf(after).SilenceInTicks, 32);
    // Not a .WVE file, not there, nothing to set.
    sndpack::writeBytes(dir.at("b.WVE"), Bytes(64, 'x'));
    r = wveRun({"set", "-r", "3", "b.WVE", "c.WVE", "a.WVE"}, dir.path);
    EXPECT_EQ(r.code, 2);
    EXPECT_NE(r.err.find("wve: b.WVE: not a .WVE file"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("wve: c.WVE: cannot be read"), std::string::npos) << r.err;
    EXPECT_EQ(sndpack::slurp(dir.at("b.WVE")), std::string(64, 'x'));
    EXPECT_EQ(headerOf(sndpack::slurp(dir.at("a.WVE"))).Repeats, 3);
    r = wveRun({"set", "a.WVE"}, dir.path);
    EXPECT_EQ(r.code, 1);
    r = wveRun({"set", "-r", "70000", "a.WVE"}, dir.path);
    EXPECT_EQ(r.code, 1);
}

// A file named through a link is changed where the link leads, the link
// staying; its permissions are kept; another hard link keeps the old
// header; a link to nothing is refused.
TEST(Set, ReplacesAsEveryOutput)
{
    TempDir dir;
    sndpack::writeBytes(dir.at("a.wav"), toneWav());
    ASSERT_EQ(mkdir(dir.at("real").c_str(), 0755), 0);
    ASSERT_EQ(wveRun({"convert", "-q", "a.wav", "-o", "real/A.WVE"}, dir.path).code, 0);
    const std::string before = sndpack::slurp(dir.at("real/A.WVE"));
    ASSERT_EQ(chmod(dir.at("real/A.WVE").c_str(), 0640), 0);
    ASSERT_EQ(link(dir.at("real/A.WVE").c_str(), dir.at("old.WVE").c_str()), 0);
    ASSERT_EQ(symlink("real/A.WVE", dir.at("link.WVE").c_str()), 0);
    ASSERT_EQ(symlink("real/none.WVE", dir.at("dangling.WVE").c_str()), 0);
    Result r = wveRun({"set", "-q", "-r", "4", "link.WVE"}, dir.path);
    ASSERT_EQ(r.code, 0) << r.err;
    struct stat st;
    ASSERT_EQ(lstat(dir.at("link.WVE").c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    ASSERT_EQ(stat(dir.at("real/A.WVE").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(headerOf(sndpack::slurp(dir.at("real/A.WVE"))).Repeats, 4);
    EXPECT_EQ(sndpack::slurp(dir.at("old.WVE")), before);
    r = wveRun({"set", "-r", "4", "dangling.WVE"}, dir.path);
    EXPECT_EQ(r.code, 2);
    EXPECT_FALSE(dir.exists("real/none.WVE"));
    EXPECT_EQ(shell("ls -a real | grep -q partial", dir.path), 1);
}

}  // namespace
