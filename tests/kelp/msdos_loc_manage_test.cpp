/* Directory and file management of LOC:: on real directories: rename,
   delete, information, attributes, directories, disks, paths, neighbour
   directory names and file dates. */
#include "kelp.h"
#include "dos_test.h"
#include "loc_tmpdir.h"
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <time.h>

namespace {

// Each test builds files and directories through the fixture's helpers, calls the operation by
// name, and checks both the returned code and what is then found on the host. The refusals matter
// as much as the successes, so the tests pin down which negative code each bad name, missing
// directory or host error gives, and that a refused call changes nothing. Host errors that real
// files do not produce easily are armed with dos_test_fail just before the call that is to meet
// them. The conversion of a host record is tested without the fixture, on records built by hand.
class LocManage : public LocDir {
protected:
    SINT rename(const std::string &from, const std::string &to)
    {
        return k_rename(from.c_str(), to.c_str());
    }
    /* The host's modification time as local seconds since 1970. */
    ULONG hostModified(const std::string &name)
    {
        // The result is a wall-clock count: localtime_r breaks the time into local fields, and
        // timegm reads those fields back as if they were UTC. One hour east of UTC, a modification
        // time of 0 gives 3600.
        struct stat st;
        EXPECT_EQ(stat((host + "/" + name).c_str(), &st), 0);
        struct tm tm;
        localtime_r(&st.st_mtime, &tm);
        return (ULONG)timegm(&tm);
    }
};

TEST_F(LocManage, RenameMovesAndRefuses)
{
    put("A.TXT", "a");
    put("B.TXT", "b");
    // The refused renames come first because the successful one at the end still needs A.TXT under
    // its old name. An existing target and a target in a missing directory share the code -32,
    // while a missing source gives -33.
    EXPECT_EQ(rename("A.TXT", "B.TXT"), -32);
    EXPECT_EQ(rename("A.TXT", "NODIR\\C.TXT"), -32);
    EXPECT_EQ(rename("MISSING.TXT", "C.TXT"), -33);
    EXPECT_EQ(rename("A.TXT", "TOOLONGNAME.TXT"), -38);
    EXPECT_EQ(rename("A.TXT", "AB:C.TXT"), -41);
    EXPECT_EQ(rename("A.TXT", "XYZ::C.TXT"), -19);
    // The old name is given in lower case and still finds A.TXT, and the new one may carry the
    // LOC:: prefix.
    ASSERT_EQ(rename("a.txt", "LOC::c.txt"), 0);
    EXPECT_FALSE(exists("A.TXT"));
    EXPECT_EQ(get("C.TXT"), "a");
}

TEST_F(LocManage, RenameCompletesAgainstTheHostDirectory)
{
    mkdir("SUB");
    put("SUB/A.TXT", "a");
    ASSERT_EQ(k_setpth(at("SUB\\").c_str()), 0);
    /* the old name follows the default path, the new one the host */
    ASSERT_EQ(rename("A.TXT", "B.TXT"), 0);
    // One rename has moved the file out of SUB, since the two names were completed against
    // different directories.
    EXPECT_EQ(get("B.TXT"), "a");
    EXPECT_FALSE(exists("SUB/A.TXT"));
}

TEST_F(LocManage, DeleteFilesAndDirectories)
{
    put("A.TXT", "a");
    put("RO.TXT", "r");
    readOnly("RO.TXT", true);
    mkdir("FULL");
    put("FULL/X", "x");
    mkdir("EMPTY");
    EXPECT_EQ(k_delete("A.TXT"), 0);
    EXPECT_FALSE(exists("A.TXT"));
    // A missing file in an existing directory gives -33; the missing directory in the last check
    // of this test gives -42.
    EXPECT_EQ(k_delete("A.TXT"), -33);
    EXPECT_EQ(k_delete("RO.TXT"), -39);
    EXPECT_TRUE(exists("RO.TXT"));
    // k_delete removes directories too, but only empty ones: FULL is refused with its file intact,
    // and EMPTY goes.
    EXPECT_EQ(k_delete("FULL"), -32);
    EXPECT_TRUE(exists("FULL/X"));
    EXPECT_EQ(k_delete("EMPTY"), 0);
    EXPECT_FALSE(exists("EMPTY"));
    EXPECT_EQ(k_delete("NODIR\\X"), -42);
}

/* The host refusals of the direct rename and delete calls, each mapped
   by the operation itself. */
TEST_F(LocManage, HostRefusalsOfRenameAndDelete)
{
    put("A.TXT", "a");
    mkdir("SUB");
    // The same host error means different things to each operation, so one shared mapping would
    // not do: 5 becomes -38 for a rename, -39 for deleting a file and -32 for deleting a
    // directory.
    struct { UWORD err; SINT renamed, fileDeleted, dirDeleted; } cases[] = {
        {2, -42, -3, -3},
        {3, -3, -38, -42},
        {5, -38, -39, -32},
        {17, -41, -3, -3},
        {32, -3, -3, -3},
    };
    for (auto &c : cases) {
        SCOPED_TRACE(c.err);
        dos_test_fail(DOS_FN_RENAME, c.err);
        EXPECT_EQ(rename("A.TXT", "B.TXT"), c.renamed);
        // The general code -3 says nothing about the cause, so there the host's own number must be
        // found in K_OSERR.
        if (c.renamed == -3) {
            EXPECT_EQ(K_OSERR, c.err);
        }
        dos_test_fail(DOS_FN_UNLINK, c.err);
        EXPECT_EQ(k_delete("A.TXT"), c.fileDeleted);
        if (c.fileDeleted == -3) {
            EXPECT_EQ(K_OSERR, c.err);
        }
        // Deleting a directory goes through another host call than deleting a file, so it needs
        // its own armed failure.
        dos_test_fail(DOS_FN_RMDIR, c.err);
        EXPECT_EQ(k_delete("SUB"), c.dirDeleted);
    }
    EXPECT_EQ(get("A.TXT"), "a");
    EXPECT_FALSE(exists("B.TXT"));
    EXPECT_TRUE(exists("SUB"));
}

/* Paths handed to the operations directly, not completed first: none
   longer than a 128-byte work area is copied into one. */
TEST_F(LocManage, NamesBeyondTheWorkAreasAreRefused)
{
    // With its terminating zero this path needs 129 bytes, one more than the work area holds, so
    // it is the shortest that must be refused.
    std::string over = "C:\\" + std::string(125, 'A');        /* 128 characters */
    K_INFO info;
    K_DINFO dinfo;
    TEXT out[128];
    for (const std::string &s : {over, std::string(1000, 'B')}) {
        // The calls take a writable pointer, so they work on a copy; comparing it with s at the
        // end shows that a refusal leaves the caller's path as it was.
        std::string copy = s;
        TEXT *path = &copy[0];
        EXPECT_EQ(loc_finfo(path, &info), -38);
        EXPECT_EQ(loc_testpth(path), -38);
        EXPECT_EQ(loc_dinfo(path, &dinfo), -38);
        EXPECT_EQ(loc_mkdir(path), -38);
        EXPECT_EQ(loc_chdir(path, out, 0, ""), -38);
        EXPECT_EQ(rename("A.TXT", s), -38);
        EXPECT_EQ(copy, s);
    }
}

TEST_F(LocManage, FileInformation)
{
    put("A.TXT", "12345");
    put("RO.TXT", "r");
    readOnly("RO.TXT", true);
    mkdir("SUB");
    K_INFO info = {};
    ASSERT_EQ(k_finfo("A.TXT", &info), 0);
    EXPECT_EQ(info.version, 2);
    EXPECT_EQ(info.size, 5u);
    // The mask includes 0x0010 so that the directory bit is checked to be clear for a plain file,
    // not just that the other bits are set.
    EXPECT_EQ(info.attributes & 0x0511, 0x0501);
    // The host record counts seconds in steps of two, so the reported time may lag slightly. The
    // subtraction is unsigned: a reported time later than the host's would wrap to a huge value
    // and fail as well.
    EXPECT_LE(hostModified("A.TXT") - info.modified, 2u);

    ASSERT_EQ(k_finfo("RO.TXT", &info), 0);
    EXPECT_EQ(info.attributes & (K_ATTR_WRITABLE | 0x0500), 0x0500);

    /* a directory path ending in a backslash reports the directory */
    info = K_INFO{};
    ASSERT_EQ(k_finfo("SUB\\", &info), 0);
    EXPECT_NE(info.attributes & K_ATTR_DIRECTORY, 0);
    EXPECT_EQ(info.size, 0u);
    ASSERT_EQ(k_finfo("SUB", &info), 0);
    EXPECT_NE(info.attributes & K_ATTR_DIRECTORY, 0);

    EXPECT_EQ(k_finfo("MISSING", &info), -33);
    EXPECT_EQ(k_finfo("NODIR\\X", &info), -42);
}

TEST_F(LocManage, SetAttributes)
{
    put("A.TXT", "a");
    K_INFO info;
    // The second argument holds the new values and the third the bits to change, so a bit that is
    // in the mask but not in the values is cleared.
    ASSERT_EQ(k_sfstat("A.TXT", 0, K_ATTR_WRITABLE), 0);
    ASSERT_EQ(k_finfo("A.TXT", &info), 0);
    EXPECT_EQ(info.attributes & K_ATTR_WRITABLE, 0);
    // The delete shows that the attribute reached the host file and is not merely reported back.
    EXPECT_EQ(k_delete("A.TXT"), -39);
    ASSERT_EQ(k_sfstat("A.TXT", K_ATTR_WRITABLE, K_ATTR_WRITABLE), 0);
    ASSERT_EQ(k_finfo("A.TXT", &info), 0);
    EXPECT_NE(info.attributes & K_ATTR_WRITABLE, 0);
    /* bits outside the mask are left alone */
    ASSERT_EQ(k_sfstat("A.TXT", 0, K_ATTR_MODIFIED), 0);
    ASSERT_EQ(k_finfo("A.TXT", &info), 0);
    EXPECT_NE(info.attributes & K_ATTR_WRITABLE, 0);
    EXPECT_EQ(info.attributes & K_ATTR_MODIFIED, 0);
    /* hidden, system and archive are copied from set where mask names them */
    const UINT kept = K_ATTR_HIDDEN | K_ATTR_SYSTEM | K_ATTR_MODIFIED;
    ASSERT_EQ(k_sfstat("A.TXT", K_ATTR_HIDDEN | K_ATTR_MODIFIED, kept), 0);
    ASSERT_EQ(k_finfo("A.TXT", &info), 0);
    EXPECT_EQ(info.attributes & (kept | K_ATTR_WRITABLE), K_ATTR_HIDDEN | K_ATTR_MODIFIED | K_ATTR_WRITABLE);
    // Hidden is named only in the mask and so is cleared, system is set, and the modified bit
    // survives because the mask leaves it out.
    ASSERT_EQ(k_sfstat("A.TXT", K_ATTR_SYSTEM, K_ATTR_SYSTEM | K_ATTR_HIDDEN), 0);
    ASSERT_EQ(k_finfo("A.TXT", &info), 0);
    EXPECT_EQ(info.attributes & kept, K_ATTR_SYSTEM | K_ATTR_MODIFIED);

    /* a directory keeps its kind */
    mkdir("SUB");
    // Naming the directory bit in the mask without setting it is accepted, yet does not clear it.
    ASSERT_EQ(k_sfstat("SUB", K_ATTR_HIDDEN, K_ATTR_HIDDEN | K_ATTR_DIRECTORY), 0);
    ASSERT_EQ(k_finfo("SUB", &info), 0);
    EXPECT_NE(info.attributes & K_ATTR_DIRECTORY, 0);

    EXPECT_EQ(k_sfstat("A.TXT", 0, K_ATTR_VOLUME | K_ATTR_WRITABLE), -4);
    EXPECT_EQ(k_sfstat("MISSING", 0, K_ATTR_WRITABLE), -33);
    // A missing directory gives -33 here, where k_finfo answers -42 for the same path.
    EXPECT_EQ(k_sfstat("NODIR\\X", 0, K_ATTR_WRITABLE), -33);
}

TEST_F(LocManage, MakeDirectories)
{
    mkdir("A");
    // Only A exists, so one call has to create both B and C; repeating it on the finished path is
    // no error.
    ASSERT_EQ(k_mkdir("A\\B\\C"), 0);
    EXPECT_TRUE(exists("A/B/C"));
    EXPECT_EQ(k_mkdir("A\\B\\C\\"), 0);
    EXPECT_EQ(k_mkdir("X\\Y\\"), 0);
    EXPECT_TRUE(exists("X/Y"));
    EXPECT_EQ(k_mkdir("C:\\"), -32);
    put("F", "");
    // F is a file, so it cannot serve as a directory on the way to B.
    EXPECT_EQ(k_mkdir("F\\B"), -42);
    /* a file standing at the last level is an entry of that name: 0,
       and the file is left as it was */
    EXPECT_EQ(k_mkdir("F"), 0);
    struct stat st;
    ASSERT_EQ(lstat((host + "/F").c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    dos_test_fail(DOS_FN_MKDIR, 5);
    EXPECT_EQ(k_mkdir("Z"), -37);
}

TEST_F(LocManage, DiskInformation)
{
    K_DINFO d;
    // The fill pattern makes fields the call does not write recognisable. It also holds no zero
    // byte, so the end of the volume name has to come from the call.
    k_bfil(&d, sizeof d, 0x5A);
    ASSERT_EQ(k_dinfo("C:\\", &d), 0);
    EXPECT_EQ(d.version, 2);
    EXPECT_GT(d.size, 0u);
    EXPECT_LE(d.free, d.size);
    EXPECT_EQ(d.extStatus, -4);
    EXPECT_TRUE(d.media == 0x8000 || d.media == 0x8001 || d.media == 0x8002);
    EXPECT_LE(d.removable, 1);
    EXPECT_LT(k_slen(d.volume), 32);

    k_bfil(&d, sizeof d, 0x5A);
    EXPECT_EQ(k_dinfo("Q:\\", &d), -41);
    // On failure the version is still set and the volume name emptied, while media and size keep
    // the fill.
    EXPECT_EQ(d.version, 2);
    EXPECT_EQ(d.volume[0], 0);
    EXPECT_EQ(d.media, 0x5A5A);
    EXPECT_EQ(d.size, 0x5A5A5A5Au);
}

TEST_F(LocManage, TestPaths)
{
    mkdir("SUB");
    put("F", "");
    EXPECT_EQ(k_testpth("C:\\"), 0);
    // Only the directory part is tested, so the file named behind it need not exist.
    EXPECT_EQ(k_testpth("C:\\NAME.TXT"), 0);
    EXPECT_EQ(k_testpth("SUB\\"), 0);
    EXPECT_EQ(k_testpth("SUB\\ANY.TXT"), 0);
    // A missing last directory gives -33, but a missing one above it gives -42.
    EXPECT_EQ(k_testpth("NONE\\"), -33);
    EXPECT_EQ(k_testpth("NONE\\DEEPER\\"), -42);
    EXPECT_EQ(k_testpth("Q:\\"), -41);
    /* the test asks only for an entry of that name: a file passes too */
    EXPECT_EQ(k_testpth("F\\"), 0);
    // The default path keeps only the directory part, so X.DAT is dropped.
    ASSERT_EQ(k_setpth(at("SUB\\X.DAT").c_str()), 0);
    TEXT p[128];
    k_getpth(p);
    EXPECT_EQ(std::string(p), "LOC::" + dos + "SUB\\");
}

TEST_F(LocManage, NeighbourDirectories)
{
    TEXT out[128];
    // Direction 0 leads to the root, 1 to the parent and 2 to the named child; other values give
    // -2. The file name is carried along, and a drive path without a leading backslash stays
    // relative when going up: C:SUB\IN.WAV becomes C:IN.WAV. This test creates none of the
    // directories, as the answer is worked out from the text alone.
    struct { const char *path; SINT dir; const char *child; SINT code; const char *to; } cases[] = {
        {"C:\\WORK\\SUB\\IN.WAV", 0, "", 0, "LOC::C:\\IN.WAV"},
        {"C:SUB\\IN.WAV", 0, "", 0, "LOC::C:\\IN.WAV"},
        {"C:SUB\\IN.WAV", 1, "", 0, "LOC::C:IN.WAV"},
        {"C:\\WORK\\SUB\\IN.WAV", 1, "", 0, "LOC::C:\\WORK\\IN.WAV"},
        {"C:\\WORK\\IN.WAV", 1, "", 0, "LOC::C:\\IN.WAV"},
        {"C:\\WORK\\", 1, "", 0, "LOC::C:\\"},
        {"C:\\IN.WAV", 1, "", -33, nullptr},
        {"C:\\WORK\\IN.WAV", 2, "SUB", 0, "LOC::C:\\WORK\\SUB\\IN.WAV"},
        {"C:\\IN.WAV", 2, "low", 0, "LOC::C:\\low\\IN.WAV"},
        {"C:\\IN.WAV", 3, "", -2, nullptr},
        {"C:\\IN.WAV", -1, "", -2, nullptr},
    };
    for (auto &c : cases) {
        SCOPED_TRACE(std::string(c.path) + " " + std::to_string(c.dir));
        // The preset text shows that a refused call leaves the output buffer alone.
        k_scpy(out, "unchanged");
        EXPECT_EQ(k_chdir(c.path, out, c.dir, c.child), c.code);
        EXPECT_STREQ(out, c.to ? c.to : "unchanged");
    }
    /* 14 characters of path: a child of 107 fits, of 108 does not */
    std::string path = "C:\\WORK\\IN.WAV";
    EXPECT_EQ(k_chdir(path.c_str(), out, 2, std::string(107, 'X').c_str()), 0);
    // Prefix 5, path 14, child 107 and its backslash make 127 characters, which with the
    // terminating zero exactly fill out.
    EXPECT_EQ(k_slen(out), 5 + 14 + 108);
    EXPECT_EQ(k_chdir(path.c_str(), out, 2, std::string(108, 'X').c_str()), -38);
    EXPECT_EQ(k_chdir(path.c_str(), out, 2, std::string(1000, 'X').c_str()), -38);
    /* a path handed over directly without a directory has no root to
       go to */
    TEXT bare[] = "IN.WAV";
    EXPECT_EQ(loc_chdir(bare, out, 0, ""), -42);
    /* nothing changes on the host or in the default path */
    TEXT p[128];
    k_getpth(p);
    EXPECT_EQ(std::string(p), "LOC::" + dos);
}

TEST_F(LocManage, FileDates)
{
    put("A.TXT", "a");
    ULONG noon2000 = 946684800u + 12 * 3600;
    ASSERT_EQ(k_fdate("A.TXT", noon2000), 0);
    DTA dta;
    TEXT name[128];
    k_scpy(name, at("A.TXT").c_str());
    ASSERT_EQ(loc_find(name, &dta, 0), 0);
    // The host packs a date as years since 1980 times 512, plus month times 32, plus day.
    EXPECT_EQ(dta.date, 20 * 512 + 1 * 32 + 1);
    EXPECT_EQ(dta.time, 12 * 2048);
    K_INFO info;
    ASSERT_EQ(k_finfo("A.TXT", &info), 0);
    EXPECT_EQ(info.modified, noon2000);

    ULONG odd = noon2000 + 86400 * 45 + 3600 + 61;   /* 15 February, 13:01:01 */
    ASSERT_EQ(k_fdate("A.TXT", odd), 0);
    ASSERT_EQ(k_finfo("A.TXT", &info), 0);
    // The odd second is lost because the host stores seconds halved: 13:01:01 comes back as
    // 13:01:00.
    EXPECT_EQ(info.modified, odd - 1);

    /* the host keeps no date before 1980 */
    EXPECT_EQ(k_fdate("A.TXT", 0), -2);
    EXPECT_EQ(k_fdate("MISSING", noon2000), -33);
}

TEST(LocEntry, ConvertsTheHostRecord)
{
    // The low attribute bit is inverted, as the host marks read-only where the library marks
    // writable: 0x21 gives 0x0520. In the second row the seconds field 29 stands for 58, so 5
    // minutes add up to 358. An impossible date or time gives 0 instead of being carried over into
    // the next day or minute.
    struct { UBYTE attrib; UWORD date, time; UWORD attributes; ULONG modified; } cases[] = {
        {0x21, 20 * 512 + 1 * 32 + 1, 12 * 2048, 0x0520, 946684800u + 43200},
        {0x10, 20 * 512 + 1 * 32 + 1, 12 * 2048 + 5 * 32 + 29, 0x0511, 946684800u + 43200 + 358},
        {0x3F, 0, 0, 0x053E, 0},                        /* month and day 0 */
        {0x00, 20 * 512 + 2 * 32 + 30, 0, 0x0501, 0},   /* 30 February */
        {0x00, 21 * 512 + 1 * 32 + 1, 31, 0x0501, 0},   /* second 62 */
    };
    for (auto &c : cases) {
        DTA d = {};
        // The nines make sure that each field is really written, also where the result is 0.
        K_INFO info = {9, 9, 9, 9};
        d.attrib = c.attrib;
        d.date = c.date;
        d.time = c.time;
        d.size = 1234;
        loc_dofinfo(&d, &info);
        EXPECT_EQ(info.version, 2);
        EXPECT_EQ(info.attributes, c.attributes);
        EXPECT_EQ(info.size, 1234u);
        EXPECT_EQ(info.modified, c.modified);
    }
}

TEST_F(LocManage, FilingSystemInformation)
{
    K_NINFO n = {9, 9, 9};
    ASSERT_EQ(k_ninfo("LOC::", &n), 0);
    EXPECT_EQ(n.version, 2);
    EXPECT_EQ(n.release, 1);
    EXPECT_EQ(n.flags, 0);
}

} // namespace
