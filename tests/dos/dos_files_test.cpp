/* The host layer's file, directory and drive functions on a real
   temporary directory, through dos_int21. */
#include <gtest/gtest.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <fcntl.h>
#include <unistd.h>
#include <string>
#include <vector>
#include "dos.h"
#include "dos_test.h"
#include "dos_call.h"
#include "temp_dir.h"
#include "childrun.h"
#include "dos_files.h"  /* the free-space scaling */

namespace {

/* The error of a failed call, 0 for success. */
int err(const DOS_REGS &r) { return r.carry ? r.ax : 0; }

// The access byte becomes AL. If the open fails, the expectation records it and the value returned
// is the error code, not a handle, so later steps in the test fail too.
uint16_t openOk(const char *name, uint8_t access)
{
    DOS_REGS r = dos_call((uint16_t)(0x3D00 | access), name);
    EXPECT_EQ(err(r), 0) << name;
    return r.ax;
}

uint16_t createOk(const char *name, uint16_t attr = 0)
{
    DOS_REGS r = dos_call(DOS_AX(DOS_FN_CREATE, 0), name, 0, attr);
    EXPECT_EQ(err(r), 0) << name;
    return r.ax;
}

// Gives the count written, or minus the error: a refused write is -5. The length must fit 16 bits.
// An empty string sends a count of 0, which sets the file's length to the current position.
int writeAll(uint16_t h, const std::string &s)
{
    DOS_REGS r = dos_call(DOS_AX(DOS_FN_WRITE, 0), s.data(), h, (uint16_t)s.size());
    return r.carry ? -(int)r.ax : r.ax;
}

// The buffer starts at n bytes and is cut to the count delivered, so a short read shows as a
// shorter string. An empty result means end of file, or a failure already recorded by the
// expectation.
std::string readSome(uint16_t h, uint16_t n)
{
    std::string buf(n, '\0');
    DOS_REGS r = dos_call(DOS_AX(DOS_FN_READ, 0), &buf[0], h, n);
    EXPECT_EQ(r.carry, 0);
    buf.resize(r.carry ? 0 : r.ax);
    return buf;
}

// The signed offset is split into CX (high) and DX (low): -2 travels as FFFFh and FFFEh. The new
// position comes back as DX:AX, so 1 and 000Ah join to 0x1000A. A negative result is minus the
// error.
long seek(uint16_t h, uint8_t mode, int32_t off)
{
    DOS_REGS r = dos_call((uint16_t)(0x4200 | mode), nullptr, h,
                          (uint16_t)((uint32_t)off >> 16), (uint16_t)off);
    return r.carry ? -(long)r.ax : (long)((uint32_t)r.dx << 16 | r.ax);
}

int closeH(uint16_t h) { return err(dos_call(DOS_AX(DOS_FN_CLOSE, 0), nullptr, h)); }

// Asks the host directly, bypassing the layer under test, so the name must have the host's exact
// case. -1 means stat failed, which keeps a missing file apart from an empty one.
off_t hostSize(const TempDir &d, const char *name)
{
    struct stat st;
    return stat((d.path + "/" + name).c_str(), &st) == 0 ? st.st_size : -1;
}

}  // namespace

TEST(Files, CreateWriteSeekReadClose)
{
    TempDir d("hostdir.", TempDir::kEnter);
    uint16_t h = createOk("DATA.BIN");
    // Entries 0 to 4 are the standard handles, so the first file gets 5 or more.
    EXPECT_GE(h, 5);
    EXPECT_EQ(writeAll(h, "0123456789"), 10);
    // Mode 0 counts from the start, 1 from the position, 2 from the end. After the seek to 2 and a
    // read of 3 the position is 5, so the step of -2 lands on 3.
    EXPECT_EQ(seek(h, 2, 0), 10);
    EXPECT_EQ(seek(h, 0, 2), 2);
    EXPECT_EQ(readSome(h, 3), "234");
    EXPECT_EQ(seek(h, 1, -2), 3);
    EXPECT_EQ(seek(h, 2, -1), 9);
    EXPECT_EQ(readSome(h, 100), "9");
    EXPECT_EQ(readSome(h, 100), "");               /* end of file: 0 bytes */
    // End of file is 10, so 10 + 0x10000 is the new position. Seeking does not lengthen the file:
    // the content read back after the close is still ten bytes.
    EXPECT_EQ(seek(h, 2, 0x10000), 0x1000A);       /* DX:AX past 16 bits */
    EXPECT_EQ(closeH(h), 0);
    EXPECT_EQ(closeH(h), 6);
    EXPECT_EQ(d.get("DATA.BIN"), "0123456789");

    h = openOk("DATA.BIN", 0);
    EXPECT_EQ(readSome(h, 4), "0123");
    EXPECT_EQ(writeAll(h, "x"), -5);               /* opened for reading */
    EXPECT_EQ(closeH(h), 0);
    // An open for writing does not truncate: "ab" replaces the first two bytes and the other eight
    // stay.
    h = openOk("DATA.BIN", 1);
    std::string buf(4, '\0');
    EXPECT_EQ(err(dos_call(DOS_AX(DOS_FN_READ, 0), &buf[0], h, 4)), 5);  /* opened for writing */
    EXPECT_EQ(writeAll(h, "ab"), 2);
    EXPECT_EQ(closeH(h), 0);
    EXPECT_EQ(d.get("DATA.BIN"), "ab23456789");
    // Each mode has one bad field: access 3, the reserved bit 3, sharing mode 5, sharing mode 7.
    // All are refused with 12 although the file exists.
    for (uint16_t bad : {0x3D03, 0x3D08, 0x3D50, 0x3D72})
        EXPECT_EQ(err(dos_call(bad, "DATA.BIN")), 12) << std::hex << bad;
    h = openOk("DATA.BIN", 0x42);                    /* deny none, read and write */
    EXPECT_EQ(closeH(h), 0);
}

TEST(Files, CreateTruncatesAndZeroWriteSetsLength)
{
    TempDir d("hostdir.", TempDir::kEnter);
    d.put("OLD.TXT", "old content");
    uint16_t h = createOk("OLD.TXT");
    EXPECT_EQ(hostSize(d, "OLD.TXT"), 0);
    EXPECT_EQ(writeAll(h, "0123456789"), 10);
    EXPECT_EQ(seek(h, 0, 4), 4);
    EXPECT_EQ(writeAll(h, ""), 0);                 /* cut at the position */
    EXPECT_EQ(hostSize(d, "OLD.TXT"), 4);
    // Seeking to 8 in a file of 4 bytes and writing nothing moves the end to 8; the gap reads back
    // as four zeros.
    EXPECT_EQ(seek(h, 0, 8), 8);
    EXPECT_EQ(writeAll(h, ""), 0);                 /* and extend */
    EXPECT_EQ(hostSize(d, "OLD.TXT"), 8);
    EXPECT_EQ(closeH(h), 0);
    EXPECT_EQ(d.get("OLD.TXT"), std::string("0123\0\0\0\0", 8));
}

TEST(Files, ShortTransfersFromTheTestControl)
{
    TempDir d("hostdir.", TempDir::kEnter);
    d.put("S.BIN", "abcdef");
    uint16_t h = openOk("S.BIN", 2);
    // The limit shortens one transfer, and the file position must follow the bytes really moved.
    // The read stops after "ab", so the single byte written lands at offset 2 and turns "abcdef"
    // into "abXdef".
    dos_test_short(DOS_FN_READ, 2);
    EXPECT_EQ(readSome(h, 6), "ab");
    dos_test_short(DOS_FN_WRITE, 1);
    EXPECT_EQ(writeAll(h, "XYZ"), 1);
    EXPECT_EQ(closeH(h), 0);
    EXPECT_EQ(d.get("S.BIN"), "abXdef");
}

TEST(Files, CreateNewAndNameErrors)
{
    TempDir d("hostdir.", TempDir::kEnter);
    d.put("there.txt", "keep");
    d.put("PLAIN.TXT", "x");
    d.mkdir("SUB");
    // The first name exists in another case, the second in exactly this one. Both must count as
    // taken, or a second file would appear beside there.txt.
    EXPECT_EQ(err(dos_call(DOS_AX(DOS_FN_CREATENEW, 0), "THERE.TXT")), 80);
    EXPECT_EQ(err(dos_call(DOS_AX(DOS_FN_CREATENEW, 0), "PLAIN.TXT")), 80);
    EXPECT_EQ(d.get("there.txt"), "keep");
    DOS_REGS r = dos_call(DOS_AX(DOS_FN_CREATENEW, 0), "SUB\\FRESH.TXT");
    EXPECT_EQ(err(r), 0);
    EXPECT_EQ(closeH(r.ax), 0);
    EXPECT_TRUE(d.exists("SUB/FRESH.TXT"));

    char tooLong[200];
    memset(tooLong, 'A', sizeof tooLong);          /* no zero within 128 */
    // The limit is 128 bytes with the closing zero. 127 letters pass the length check and are
    // merely not found (2); 128 letters are refused as a bad path (3).
    std::string longest(127, 'B'), over(128, 'B'); /* 128 with the zero fits */
    // In the opens, 2 means the last component was not found and 3 that the way to it is missing,
    // is not a directory, or the name is too long. A wildcard gives 2 on open but 3 on create.
    struct { uint16_t ax; const char *name; int want; } cases[] = {
        {0x3D00, "MISSING.TXT", 2},
        {0x3D00, "NODIR\\FILE.TXT", 3},
        {0x3D00, "PLAIN.TXT\\FILE.TXT", 3},        /* a file on the way */
        {0x3D00, "D:\\FILE.TXT", 15},
        {0x3D00, "SUB", 5},                        /* a directory */
        {0x3D00, "*.TXT", 2},
        {0x3D00, "", 2},
        {0x3D00, tooLong, 3},
        {0x3D00, longest.c_str(), 2},
        {0x3D00, over.c_str(), 3},
        {0x3C00, "NODIR\\NEW.TXT", 3},
        {0x3C00, "A?.TXT", 3},
        {0x3C00, "SUB", 5},
        {0x5B00, "NODIR\\NEW.TXT", 3},
        {0x4100, "MISSING.TXT", 2},
        {0x4100, "NODIR\\X.TXT", 3},
        {0x4300, "MISSING.TXT", 2},
    };
    for (const auto &c : cases)
        EXPECT_EQ(err(dos_call(c.ax, c.name)), c.want) << std::hex << c.ax << " " << c.name;
}

TEST(Files, NamesMatchIgnoringCase)
{
    TempDir d("hostdir.", TempDir::kEnter);
    d.mkdir("Sub");
    d.put("Sub/lower.txt", "low");
    // These three names differ in case alone, so the test needs a host file system that tells
    // cases apart. In byte order capitals come first: MIX.TXT, mIx.TXT, mix.txt. Asking for
    // Mix.Txt matches none exactly and so takes MIX.TXT.
    d.put("MIX.TXT", "upper");
    d.put("mix.txt", "lower");
    d.put("mIx.TXT", "middle");

    uint16_t h = openOk("SUB\\LOWER.TXT", 0);
    EXPECT_EQ(readSome(h, 10), "low");
    closeH(h);
    h = openOk("sub/Lower.Txt", 0);                /* either separator */
    EXPECT_EQ(readSome(h, 10), "low");
    closeH(h);
    h = openOk("mix.txt", 0);                      /* exact case wins */
    EXPECT_EQ(readSome(h, 10), "lower");
    closeH(h);
    h = openOk("Mix.Txt", 0);                      /* else the first in byte order */
    EXPECT_EQ(readSome(h, 10), "upper");
    closeH(h);
    d.put("noext", "bare");
    // A drive letter without a backslash starts from that drive's current directory, not from its
    // root.
    h = openOk("C:NOEXT.", 0);                     /* a closing dot: no extension */
    EXPECT_EQ(readSome(h, 10), "bare");
    closeH(h);

    /* a create uses the entry that matches, else the name as given */
    h = createOk("SUB\\LOWER.TXT");
    closeH(h);
    // The create emptied the existing file under its host name. The two checks below show that
    // neither a capital file nor a capital directory was made beside the old ones.
    EXPECT_EQ(d.get("Sub/lower.txt"), "");
    EXPECT_FALSE(d.exists("Sub/LOWER.TXT"));
    EXPECT_FALSE(d.exists("SUB"));
    h = createOk("SUB\\NEW.WVE");
    closeH(h);
    EXPECT_TRUE(d.exists("Sub/NEW.WVE"));
}

TEST(Files, DirectoriesAndCurrentDirectory)
{
    TempDir d("hostdir.", TempDir::kEnter);
    char cwd[64];
    DOS_REGS r{};
    r.ax = 0x4700;
    r.ds = cwd;
    dos_int21(&r);
    ASSERT_EQ(err(r), 0);
    // 47h returns the path without drive or leading backslash, in capitals. A host path
    // /tmp/hostdir.ab is therefore expected as TMP\HOSTDIR.AB.
    std::string want = d.path.substr(1);
    for (char &c : want)
        c = c == '/' ? '\\' : (char)toupper((unsigned char)c);
    EXPECT_EQ(std::string(cwd), want);

    EXPECT_EQ(err(dos_call(DOS_AX(DOS_FN_MKDIR, 0), "NEWDIR")), 0);
    EXPECT_EQ(err(dos_call(DOS_AX(DOS_FN_MKDIR, 0), "newdir")), 5);     /* exists */
    EXPECT_EQ(err(dos_call(DOS_AX(DOS_FN_MKDIR, 0), "NODIR\\X")), 3);
    EXPECT_EQ(err(dos_call(DOS_AX(DOS_FN_CHDIR, 0), "NEWDIR")), 0);
    // AX brings the result back, so the function number must be loaded again before the block is
    // reused; DS is not set again and the answer is read from cwd as before.
    r.ax = 0x4700;
    dos_int21(&r);
    EXPECT_EQ(std::string(cwd), want + "\\NEWDIR");
    // The current directory cannot be removed, even when it is named by its full path: error 16,
    // not the 5 used for a directory with something in it.
    EXPECT_EQ(err(dos_call(DOS_AX(DOS_FN_RMDIR, 0), ("C:\\" + want + "\\NEWDIR").c_str())), 16);
    d.put("NEWDIR/F.TXT", "f");
    EXPECT_EQ(err(dos_call(DOS_AX(DOS_FN_CHDIR, 0), "..")), 0);
    EXPECT_EQ(err(dos_call(DOS_AX(DOS_FN_RMDIR, 0), "NEWDIR")), 5);     /* not empty */
    EXPECT_EQ(err(dos_call(DOS_AX(DOS_FN_UNLINK, 0), "NEWDIR\\F.TXT")), 0);
    EXPECT_EQ(err(dos_call(DOS_AX(DOS_FN_UNLINK, 0), "NEWDIR")), 5);     /* a directory */
    EXPECT_EQ(err(dos_call(DOS_AX(DOS_FN_RMDIR, 0), "NEWDIR\\")), 0);
    EXPECT_FALSE(d.exists("NEWDIR"));
    // A directory that is gone gives 3 here, not 2 as a missing file does in the opens and deletes
    // above.
    EXPECT_EQ(err(dos_call(DOS_AX(DOS_FN_RMDIR, 0), "NEWDIR")), 3);
    d.put("FILE.TXT");
    EXPECT_EQ(err(dos_call(DOS_AX(DOS_FN_CHDIR, 0), "FILE.TXT")), 3);
    EXPECT_EQ(err(dos_call(DOS_AX(DOS_FN_CHDIR, 0), "MISSING")), 3);
    EXPECT_EQ(err(dos_call(DOS_AX(DOS_FN_CHDIR, 0), "E:\\")), 15);

    EXPECT_EQ(err(dos_call(DOS_AX(DOS_FN_CHDIR, 0), "C:\\")), 0);
    r.ax = 0x4700;
    dos_int21(&r);
    EXPECT_EQ(std::string(cwd), "");
    r.ax = 0x4700;
    // 47h counts drives from 1, with 0 for the current one, so 4 is D:. The select-disk call
    // further down counts from 0 and uses 3 for the same drive.
    r.dx = 4;                                          /* D: */
    dos_int21(&r);
    EXPECT_EQ(err(r), 15);
    // Going back from the root resolves each capital component to its host name again, since want
    // holds the path in capitals.
    EXPECT_EQ(err(dos_call(DOS_AX(DOS_FN_CHDIR, 0), ("\\" + want).c_str())), 0);
    EXPECT_TRUE(d.exists("FILE.TXT"));
}

/* The content of the file named, or its error. */
static std::string contentOf(const std::string &name)
{
    // The two outcomes share one string, so a failed open compares unequal to any expected content
    // and shows its code, for example "error 2". At most 32 bytes are read; test contents must
    // stay shorter.
    DOS_REGS r = dos_call(0x3D00, name.c_str());
    if (r.carry)
        return "error " + std::to_string(r.ax);
    std::string s = readSome(r.ax, 32);
    closeH(r.ax);
    return s;
}

/* The directories on the way of a name are resolved once a run: one of
   another case made beside a resolved one later changes nothing; one
   that has gone is looked for again; a change of the working directory
   is followed at once. */
TEST(Files, DirectoriesResolvedOncePerRun)
{
    TempDir d("hostdir.", TempDir::kEnter);
    const std::string sub = d.dos() + "SUB\\F.TXT";
    d.mkdir("sub");
    d.put("sub/f.txt", "first");
    EXPECT_EQ(contentOf(sub), "first");
    // A fresh lookup would prefer this directory, as its case matches exactly. Getting "first"
    // again therefore shows that the directory resolved earlier is still in use.
    d.mkdir("SUB");                                /* the case given, made since */
    d.put("SUB/f.txt", "second");
    EXPECT_EQ(contentOf(sub), "first");
    // The file goes first because rmdir needs an empty directory. With the remembered directory
    // gone, the next lookup has to search again and finds SUB.
    ASSERT_EQ(unlink(d.at("sub/f.txt").c_str()), 0);
    ASSERT_EQ(rmdir(d.at("sub").c_str()), 0);
    EXPECT_EQ(contentOf(sub), "second");

    /* names from the working directory: A\B after a move into A */
    d.mkdir("a");
    // Three files could answer A\B\F.TXT, and each wrong content tells its cause. After the move
    // into A, "outer" would mean the old resolution was kept, and "other case" that b was taken
    // although B matches exactly.
    d.mkdir("a/b");
    d.mkdir("a/a");
    d.mkdir("a/a/b");
    d.mkdir("a/a/B");
    d.put("a/b/f.txt", "outer");
    d.put("a/a/b/f.txt", "other case");
    d.put("a/a/B/f.txt", "inner");
    EXPECT_EQ(contentOf("A\\B\\F.TXT"), "outer");
    ASSERT_EQ(err(dos_call(0x3B00, "A")), 0);
    EXPECT_EQ(contentOf("A\\B\\F.TXT"), "inner");
}

/* A listing read in one call answers the next one, where nothing could
   have told the process of a change since: not after its own create, nor
   after a call that tells it of the files, nor once time has passed. */
TEST(Files, ListingAnswersOnlyTheNextQuietCall)
{
    TempDir d("hostdir.", TempDir::kEnter);
    d.put("OTHER.TXT");                            /* changed now: no listing is kept */
    DOS_REGS first = dos_call(0x5B00, "NEW.TXT");
    ASSERT_EQ(err(first), 0);
    // The name differs in case alone from the file just made. A listing read before the first
    // create would not show it, and a second file would be made instead of error 80.
    EXPECT_EQ(err(dos_call(0x5B00, "new.txt")), 80);
    closeH(first.ax);

    // This miss reads a listing without the file. The 47h call below then stands between the
    // file's arrival and the next lookup, so that lookup may not answer from the old listing.
    EXPECT_EQ(err(dos_call(0x4300, "LATE.TXT")), 2);
    d.put("late.txt");                             /* as by another process */
    char cwd[64];
    DOS_REGS r{};
    r.ax = 0x4700;
    r.ds = cwd;
    dos_int21(&r);
    EXPECT_EQ(err(dos_call(0x4300, "LATE.TXT")), 0);

    EXPECT_EQ(err(dos_call(0x4300, "LATER.TXT")), 2);
    d.put("later.txt");
    // No other call comes between here: the pause alone must make the earlier listing too old to
    // use.
    usleep(5000);
    EXPECT_EQ(err(dos_call(0x4300, "LATER.TXT")), 0);
}

/* Another process makes a file between two calls, and tells this one,
   which then asks for it at once: the second call begins after the
   create completed, so it must find the file, however recent the listing
   the first call read. The file is made in the case asked for and in
   another. */
TEST(Files, CreateByAnotherProcessBetweenTwoCallsIsFound)
{
    TempDir d("hostdir.", TempDir::kEnter);
    // ask carries file names to the child, told brings one byte back for each file made.
    int ask[2], told[2];
    ASSERT_EQ(pipe(ask), 0);
    ASSERT_EQ(pipe(told), 0);
    Child maker([&] {
        // The child must drop its own copy of the write end. Otherwise its read would never see
        // end of input, and the wait at the end of the test would hang.
        close(ask[1]);
        close(told[0]);
        char name[16];
        // One read yields one whole name because the parent waits for the answer before it sends
        // the next. A byte of the buffer is kept for the closing zero that is added here.
        for (ssize_t n; (n = read(ask[0], name, sizeof name - 1)) > 0;) {
            name[n] = '\0';
            // O_EXCL makes a name that already exists an error, so the child ends with code 1
            // rather than confirm an old file. The answer is sent after the close has succeeded.
            int fd = open(name, O_WRONLY | O_CREAT | O_EXCL, 0644);
            if (fd < 0 || close(fd) != 0 || write(told[1], "", 1) != 1)
                _exit(1);
        }
    });
    close(ask[0]);
    close(told[1]);
    struct Case {
        const char *made, *asked;
    };
    // The second pair is made in small letters and asked for in capitals: m007.txt as M007.TXT.
    // With 100 numbers for each pattern the 200 names are all different.
    const Case cases[] = {{"N%03d.TXT", "N%03d.TXT"}, {"m%03d.txt", "M%03d.TXT"}};
    for (const Case &c : cases) {
        for (int i = 0; i < 100; i++) {
            char made[16], asked[16];
            snprintf(made, sizeof made, c.made, i);
            snprintf(asked, sizeof asked, c.asked, i);
            /* a lookup that lists the directory, changed just now */
            ASSERT_EQ(err(dos_call(0x4300, "NONE.TXT")), 2);
            char ack;
            ASSERT_EQ(write(ask[1], made, strlen(made)), (ssize_t)strlen(made));
            // This read blocks until the child has created and closed the file. The lookup below
            // therefore starts after the create, though very soon after the listing read for
            // NONE.TXT.
            ASSERT_EQ(read(told[0], &ack, 1), 1);
            EXPECT_EQ(err(dos_call(0x4300, asked)), 0) << made << " asked as " << asked;
        }
    }
    // Closing the last write end ends the child's loop. Its exit code is 0 when every file was
    // made and confirmed, and the wait checks that.
    close(ask[1]);
    EXPECT_EQ(maker.wait().code, 0);
    close(told[0]);
}

/* The replacement follows a link under the name only when the check of
   the name (E6h 00h) found that very chain and the scratch file named
   afterwards (E5h) keeps it: a link that appeared or changed since, at
   any step of the chain, leaves every file as it was. A plain file put
   under the name meanwhile is replaced. */
TEST(Files, ReplaceFollowsOnlyTheCheckedChainOfLinks)
{
    struct Case {
        const char *what;
        // before is set up ahead of the check; after replaces or adds links once the scratch file
        // is written, and names not listed there stay as they are.
        std::vector<std::pair<std::string, std::string>> before, after;  // links: name, target
        bool plainAfter, named;
        int error;
        const char *replaced;   // the file that holds the new data, or null
    };
    // The row that cuts the chain short still leads to A.WVE, but through one link instead of two,
    // and is refused. So the links themselves are compared, not just the file they end at.
    const Case cases[] = {
        {"the same link", {{"OUT.WVE", "A.WVE"}}, {}, false, true, 0, "A.WVE"},
        {"the same chain of two", {{"MID.WVE", "A.WVE"}, {"OUT.WVE", "MID.WVE"}}, {}, false, true,
         0, "A.WVE"},
        {"a link made after the check", {}, {{"OUT.WVE", "A.WVE"}}, false, true, 5, nullptr},
        {"the link led elsewhere", {{"OUT.WVE", "A.WVE"}}, {{"OUT.WVE", "B.WVE"}}, false, true, 5,
         nullptr},
        {"the chain's second link changed", {{"MID.WVE", "A.WVE"}, {"OUT.WVE", "MID.WVE"}},
         {{"MID.WVE", "B.WVE"}}, false, true, 5, nullptr},
        {"the chain cut short", {{"MID.WVE", "A.WVE"}, {"OUT.WVE", "MID.WVE"}},
         {{"OUT.WVE", "A.WVE"}}, false, true, 5, nullptr},
        {"a plain file put there", {{"OUT.WVE", "A.WVE"}}, {}, true, true, 0, "OUT.WVE"},
        {"no scratch file named", {{"OUT.WVE", "A.WVE"}}, {}, false, false, 5, nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        TempDir d("hostdir.", TempDir::kEnter);
        d.put("A.WVE", "older a");
        d.put("B.WVE", "older b");
        for (const auto &l : c.before)
            ASSERT_EQ(symlink(l.second.c_str(), d.at(l.first).c_str()), 0);
        // The order from here matters: check the name, create the scratch file, name it, write it,
        // then disturb the links, then replace. The check has to see the links as they were before
        // the disturbance.
        ASSERT_EQ(err(dos_call(DOS_AX(DOS_FN_REPLACE, DOS_REPLACE_CHECK), "OUT.WVE")), 0);
        DOS_REGS made = dos_call(DOS_AX(DOS_FN_CREATENEW, 0), "SCRATCH.$$$");
        ASSERT_EQ(err(made), 0);
        if (c.named) {
            ASSERT_EQ(err(dos_call(DOS_AX(DOS_FN_SCRATCH, DOS_SCRATCH_NAME), "SCRATCH.$$$")), 0);
        }
        ASSERT_EQ(writeAll(made.ax, "new"), 3);
        for (const auto &l : c.after) {
            // The result is ignored because in one row no link exists yet under the name. symlink
            // itself fails if the name is taken, so an old link has to go first.
            unlink(d.at(l.first).c_str());
            ASSERT_EQ(symlink(l.second.c_str(), d.at(l.first).c_str()), 0);
        }
        if (c.plainAfter) {
            unlink(d.at("OUT.WVE").c_str());
            d.put("OUT.WVE", "another run's");
        }
        EXPECT_EQ(err(dos_call(DOS_AX(DOS_FN_REPLACE, DOS_REPLACE_DO), "OUT.WVE", made.ax)),
                  c.error);
        // A.WVE may change in the rows that keep its chain whole. B.WVE must stay as it was in
        // every row, including those where a link was turned towards it.
        EXPECT_EQ(d.get("A.WVE"), c.replaced && std::string(c.replaced) == "A.WVE" ? "new" : "older a");
        EXPECT_EQ(d.get("B.WVE"), "older b");
        // A successful replace uses the scratch file up; a refused one leaves it under its own
        // name.
        EXPECT_EQ(d.exists("SCRATCH.$$$"), c.error != 0);
        if (c.replaced && std::string(c.replaced) == "OUT.WVE") {
            EXPECT_EQ(d.get("OUT.WVE"), "new");
        }
        // The removal acts on the scratch file named through E5h. In the row that never named one,
        // SCRATCH.$$$ is therefore still there afterwards.
        dos_call(DOS_AX(DOS_FN_SCRATCH, DOS_SCRATCH_REMOVE));
        EXPECT_EQ(d.exists("SCRATCH.$$$"), c.error != 0 && !c.named);
    }
}

TEST(Files, Rename)
{
    TempDir d("hostdir.", TempDir::kEnter);
    d.put("a.txt", "A");
    d.put("TAKEN.TXT", "T");
    d.mkdir("SUB");
    // The rows run in order on the same files. The first five fail and must leave a.txt in place;
    // the sixth moves it into SUB and the seventh renames SUB, which is why it is finally found as
    // SUB2/MOVED.TXT.
    struct { const char *from, *to; int want; } cases[] = {
        {"A.TXT", "TAKEN.TXT", 5},
        {"A.TXT", "taken.txt", 5},
        {"NONE.TXT", "X.TXT", 2},
        {"A.TXT", "NODIR\\X.TXT", 3},
        {"A.TXT", "D:\\X.TXT", 15},
        {"A.TXT", "SUB\\MOVED.TXT", 0},
        {"SUB", "SUB2", 0},
    };
    for (const auto &c : cases) {
        DOS_REGS r{};
        // The new name travels in ES, so the registers are filled here by hand.
        r.ax = 0x5600;
        r.ds = const_cast<char *>(c.from);
        r.es = const_cast<char *>(c.to);
        dos_int21(&r);
        EXPECT_EQ(err(r), c.want) << c.from << " -> " << c.to;
    }
    EXPECT_EQ(d.get("SUB2/MOVED.TXT"), "A");
    EXPECT_EQ(d.get("TAKEN.TXT"), "T");
}

TEST(Files, ReadOnlyAttributeIsEnforced)
{
    TempDir d("hostdir.", TempDir::kEnter);
    d.put("RO.TXT", "keep");
    d.mkdir("SUB");
    EXPECT_EQ(dos_call(DOS_AX(DOS_FN_ATTRIB, DOS_ATTR_GET), "RO.TXT").cx, 0x20);       /* archive */
    EXPECT_EQ(dos_call(DOS_AX(DOS_FN_ATTRIB, DOS_ATTR_GET), "SUB").cx & 0x10, 0x10);
    // 0x21 is archive (20h) plus read-only (01h). On the host, read-only means that none of the
    // three write bits is left.
    EXPECT_EQ(err(dos_call(DOS_AX(DOS_FN_ATTRIB, DOS_ATTR_SET), "RO.TXT", 0, 0x21)), 0);
    struct stat st;
    ASSERT_EQ(stat((d.path + "/RO.TXT").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0222, 0u);
    EXPECT_EQ(dos_call(DOS_AX(DOS_FN_ATTRIB, DOS_ATTR_GET), "ro.txt").cx, 0x21);

    /* refused although the tests run with every host permission */
    EXPECT_EQ(err(dos_call(DOS_AX(DOS_FN_OPEN, DOS_ACCESS_WRITE), "RO.TXT")), 5);
    EXPECT_EQ(err(dos_call(DOS_AX(DOS_FN_OPEN, DOS_ACCESS_BOTH), "RO.TXT")), 5);
    EXPECT_EQ(err(dos_call(DOS_AX(DOS_FN_CREATE, 0), "RO.TXT")), 5);
    EXPECT_EQ(err(dos_call(DOS_AX(DOS_FN_UNLINK, 0), "RO.TXT")), 5);
    uint16_t h = openOk("RO.TXT", 0);
    EXPECT_EQ(readSome(h, 10), "keep");
    closeH(h);

    EXPECT_EQ(err(dos_call(DOS_AX(DOS_FN_ATTRIB, DOS_ATTR_SET), "RO.TXT", 0, 0x20)), 0);
    ASSERT_EQ(stat((d.path + "/RO.TXT").c_str(), &st), 0);
    // Clearing the attribute has to bring back at least the owner's write permission; the other
    // two write bits are not checked.
    EXPECT_NE(st.st_mode & S_IWUSR, 0u);
    EXPECT_EQ(err(dos_call(DOS_AX(DOS_FN_UNLINK, 0), "RO.TXT")), 0);

    /* a read-only create gives a writable handle to a read-only file */
    h = createOk("NEWRO.TXT", 0x01);
    EXPECT_EQ(writeAll(h, "data"), 4);
    closeH(h);
    // The attribute asked for was 01h; the file shows 21h because a new file also gets archive.
    EXPECT_EQ(dos_call(DOS_AX(DOS_FN_ATTRIB, DOS_ATTR_GET), "NEWRO.TXT").cx, 0x21);
    EXPECT_EQ(d.get("NEWRO.TXT"), "data");

    EXPECT_EQ(err(dos_call(DOS_AX(DOS_FN_ATTRIB, DOS_ATTR_SET), "NEWRO.TXT", 0, 0x08)), 5);  /* volume */
    EXPECT_EQ(err(dos_call(DOS_AX(DOS_FN_ATTRIB, DOS_ATTR_SET), "NEWRO.TXT", 0, 0x10)), 5);  /* directory */
    // Attribute bits that cannot be set give 5, while a subfunction other than get and set gives
    // 1.
    EXPECT_EQ(err(dos_call(DOS_AX(DOS_FN_ATTRIB, 0x02), "NEWRO.TXT")), 1);
}

TEST(Files, HiddenSystemArchiveKeptOrRefused)
{
    TempDir d("hostdir.", TempDir::kEnter);
    d.put("H.TXT", "h");
    uint8_t probe = 0;
    // Hidden and system need extended attributes, which some file systems refuse. This trial
    // decides which half of the test applies, and it is undone at once so that it cannot affect
    // the attributes read later.
    bool kept = setxattr((d.path + "/H.TXT").c_str(), "user.dos.probe", &probe, 1, 0) == 0;
    if (kept)
        removexattr((d.path + "/H.TXT").c_str(), "user.dos.probe");

    int e = err(dos_call(DOS_AX(DOS_FN_ATTRIB, DOS_ATTR_SET), "H.TXT", 0, 0x06));
    if (!kept) {
        EXPECT_EQ(e, 5);                                  /* cannot be kept */
        EXPECT_EQ(dos_call(DOS_AX(DOS_FN_ATTRIB, DOS_ATTR_GET), "H.TXT").cx, 0x20);
        // The value equals what the file already shows, so nothing has to be stored and the call
        // succeeds even here.
        EXPECT_EQ(err(dos_call(DOS_AX(DOS_FN_ATTRIB, DOS_ATTR_SET), "H.TXT", 0, 0x20)), 0);  /* no change */
        return;
    }
    EXPECT_EQ(e, 0);
    EXPECT_EQ(dos_call(DOS_AX(DOS_FN_ATTRIB, DOS_ATTR_GET), "H.TXT").cx, 0x06);
    // A set replaces the whole value: from hidden and system (06h) to read-only and hidden (03h),
    // the system bit must go. The set to 20h after it must clear both bits again.
    EXPECT_EQ(err(dos_call(DOS_AX(DOS_FN_ATTRIB, DOS_ATTR_SET), "H.TXT", 0, 0x03)), 0);
    EXPECT_EQ(dos_call(DOS_AX(DOS_FN_ATTRIB, DOS_ATTR_GET), "H.TXT").cx, 0x03);
    EXPECT_EQ(err(dos_call(DOS_AX(DOS_FN_ATTRIB, DOS_ATTR_SET), "H.TXT", 0, 0x20)), 0);
    EXPECT_EQ(dos_call(DOS_AX(DOS_FN_ATTRIB, DOS_ATTR_GET), "H.TXT").cx, 0x20);
    // Archive is cleared here, so that the next two opens can show that reading leaves it clear
    // while writing sets it: 02h stays 02h, then becomes 22h.
    EXPECT_EQ(err(dos_call(DOS_AX(DOS_FN_ATTRIB, DOS_ATTR_SET), "H.TXT", 0, 0x02)), 0);
    uint16_t h = openOk("H.TXT", 0);
    closeH(h);
    EXPECT_EQ(dos_call(DOS_AX(DOS_FN_ATTRIB, DOS_ATTR_GET), "H.TXT").cx, 0x02);     /* read: not archived */
    h = openOk("H.TXT", 1);
    EXPECT_EQ(writeAll(h, "changed"), 7);
    closeH(h);
    EXPECT_EQ(dos_call(DOS_AX(DOS_FN_ATTRIB, DOS_ATTR_GET), "H.TXT").cx, 0x22);     /* changed: archive set */
    h = createOk("NEWH.TXT", 0x02);
    closeH(h);
    EXPECT_EQ(dos_call(DOS_AX(DOS_FN_ATTRIB, DOS_ATTR_GET), "NEWH.TXT").cx, 0x22);
}

TEST(Files, DatesRoundTripAndClamp)
{
    TempDir d("hostdir.", TempDir::kEnter);
    d.put("T.TXT", "t");
    uint16_t h = openOk("T.TXT", 0);
    // A date packs the years since 1980 from bit 9, the month from bit 5 and the day below; a time
    // has the hour from bit 11 and the minutes from bit 5. Year 20 is thus 2000.
    const uint16_t date = (20 << 9) | (1 << 5) | 1, time = 12 << 11;  /* 2000-01-01 12:00 */
    // The handle was opened for reading, and setting the date must work through it all the same.
    EXPECT_EQ(err(dos_call(DOS_AX(DOS_FN_FILETIME, DOS_FTIME_SET), nullptr, h, time, date)), 0);
    DOS_REGS r = dos_call(DOS_AX(DOS_FN_FILETIME, DOS_FTIME_GET), nullptr, h);
    EXPECT_EQ(err(r), 0);
    EXPECT_EQ(r.dx, date);
    EXPECT_EQ(r.cx, time);
    closeH(h);
    // The host's view is checked after the close, so closing must not replace the time just set.
    // tm_year counts from 1900, so 100 is 2000, and the hour is local time.
    struct stat st;
    ASSERT_EQ(stat((d.path + "/T.TXT").c_str(), &st), 0);
    struct tm l;
    localtime_r(&st.st_mtime, &l);
    EXPECT_EQ(l.tm_year, 100);
    EXPECT_EQ(l.tm_hour, 12);

    // 15 June 2007, 23:59:58. Seconds are stored in units of two, so 29 stands for 58, the largest
    // even second, and the value survives the round trip unchanged.
    const uint16_t odd = (27u << 9) | (6 << 5) | 15, oddTime = (23u << 11) | (59 << 5) | 29;
    h = openOk("T.TXT", 2);
    EXPECT_EQ(err(dos_call(DOS_AX(DOS_FN_FILETIME, DOS_FTIME_SET), nullptr, h, oddTime, odd)), 0);
    r = dos_call(DOS_AX(DOS_FN_FILETIME, DOS_FTIME_GET), nullptr, h);
    EXPECT_EQ(r.dx, odd);
    EXPECT_EQ(r.cx, oddTime);

    // DOS dates run from 1980 to 2107. Host time 0 lies before that and becomes 1 January 1980,
    // 00:00; a time after 2200 becomes 31 December 2107, 23:59:58.
    struct { time_t host; uint16_t date, time; } clamp[] = {
        {0, (0 << 9) | (1 << 5) | 1, 0},
        {(time_t)7258118400LL + 86400 * 366, (127u << 9) | (12 << 5) | 31,
         (23u << 11) | (59 << 5) | 29},               /* after 2200 */
    };
    for (const auto &c : clamp) {
        struct timespec ts[2] = {{c.host, 0}, {c.host, 0}};
        ASSERT_EQ(utimensat(AT_FDCWD, "T.TXT", ts, 0), 0);
        // The time was changed by name while h stayed open, so the get has to ask the host again
        // and not repeat the value set through h.
        r = dos_call(DOS_AX(DOS_FN_FILETIME, DOS_FTIME_GET), nullptr, h);
        EXPECT_EQ(r.dx, c.date);
        EXPECT_EQ(r.cx, c.time);
    }
    closeH(h);
    EXPECT_EQ(err(dos_call(DOS_AX(DOS_FN_FILETIME, DOS_FTIME_GET), nullptr, 19)), 6);
    EXPECT_EQ(err(dos_call(DOS_AX(DOS_FN_FILETIME, 0x02), nullptr, 1)), 1);
}

TEST(Files, CreateRefusedOnAnOpenFile)
{
    TempDir d("hostdir.", TempDir::kEnter);
    d.put("IN.WAV", "sound");
    // Three names lead to one file. A create under any of them would empty the file that is being
    // read, so the refusal has to go by the file itself, not by its name.
    ASSERT_EQ(link((d.path + "/IN.WAV").c_str(), (d.path + "/HARD.WAV").c_str()), 0);
    ASSERT_EQ(symlink("IN.WAV", (d.path + "/SOFT.WAV").c_str()), 0);
    uint16_t h = openOk("in.wav", 0);
    for (const char *name : {"IN.WAV", "HARD.WAV", "SOFT.WAV"})
        EXPECT_EQ(err(dos_call(DOS_AX(DOS_FN_CREATE, 0), name)), 5) << name;
    EXPECT_EQ(readSome(h, 10), "sound");
    closeH(h);
    // Once the handle is closed the create is allowed, and emptying HARD.WAV empties IN.WAV, the
    // same file.
    h = createOk("HARD.WAV");
    closeH(h);
    EXPECT_EQ(d.get("IN.WAV"), "");

    /* standard input read from a file */
    d.put("STDIN.TXT", "input");
    int fd = open((d.path + "/STDIN.TXT").c_str(), O_RDONLY);
    // Descriptor 0 now reads this file, though no DOS open was made for it. The create must look
    // at the standard handles too, or it would empty its own input.
    ASSERT_EQ(dup2(fd, 0), 0);
    close(fd);
    EXPECT_EQ(err(dos_call(DOS_AX(DOS_FN_CREATE, 0), "STDIN.TXT")), 5);
    EXPECT_EQ(d.get("STDIN.TXT"), "input");
}

TEST(Files, HandleTableLimits)
{
    TempDir d("hostdir.", TempDir::kEnter);
    d.put("F.TXT", "f");
    std::vector<uint16_t> got;
    DOS_REGS r;
    // Opens the same file until the table is full. Entries 5 to 19 make 15 handles, and r keeps
    // the failed call's error for the check after the loop.
    while (!(r = dos_call(DOS_AX(DOS_FN_OPEN, DOS_ACCESS_READ), "F.TXT")).carry)
        got.push_back(r.ax);
    EXPECT_EQ(r.ax, 4);
    ASSERT_EQ(got.size(), 15u);
    EXPECT_EQ(got.front(), 5);
    EXPECT_EQ(got.back(), 19);
    // A full table has to be noticed before the host file is made, or an empty NEW.TXT would be
    // left behind. For F.TXT, which is open, the refusal 5 takes the place of 4.
    EXPECT_EQ(err(dos_call(DOS_AX(DOS_FN_CREATE, 0), "NEW.TXT")), 4);
    EXPECT_FALSE(d.exists("NEW.TXT"));
    EXPECT_EQ(err(dos_call(DOS_AX(DOS_FN_CREATE, 0), "F.TXT")), 5);       /* open, kept */
    EXPECT_EQ(d.get("F.TXT"), "f");
    EXPECT_EQ(closeH(9), 0);
    // The freed entry is handed out again. It is still listed in got, so the loop below closes it
    // with the others.
    EXPECT_EQ(openOk("F.TXT", 0), 9);
    for (uint16_t h : got)
        EXPECT_EQ(closeH(h), 0);
    // 20 is the first number past the table, and 7 is inside it but closed by the loop above.
    for (uint16_t bad : {20, 255, 0xFFFF, 7})
        EXPECT_EQ(err(dos_call(DOS_AX(DOS_FN_READ, 0), nullptr, bad)), 6) << bad;
}

/* The drive tests below need C: to be the current drive, which a working
   directory too long for it (a deep checkout) would make D:. */
static void onDriveC() { ASSERT_EQ(chdir("/"), 0); }

TEST(Drive, FreeSpaceNeverWraps)
{
    onDriveC();
    DOS_REGS r = dos_call(DOS_AX(DOS_FN_DFREE, 0), nullptr, 0, 0, 0);
    EXPECT_EQ(r.carry, 0);
    EXPECT_EQ(r.cx, 512);
    // The cluster size in sectors must be a power of two up to 64; ANDing the value with itself
    // less one gives 0 for a power of two.
    EXPECT_TRUE(r.ax >= 1 && r.ax <= 64 && (r.ax & (r.ax - 1)) == 0) << r.ax;
    EXPECT_LE(r.bx, r.dx);
    EXPECT_EQ(dos_call(DOS_AX(DOS_FN_DFREE, 0), nullptr, 0, 0, 3).cx, 512);
    EXPECT_EQ(dos_call(DOS_AX(DOS_FN_DFREE, 0), nullptr, 0, 0, 4).ax, 0xFFFF);

    const unsigned long long MB = 1ull << 20;
    // Clusters double in size until the count fits 16 bits. 65536 sectors are one too many, so two
    // sectors make a cluster and 32768 result; one free sector is then less than a cluster and
    // counts as 0. For 2048 MB even 64 sectors leave 65536 clusters, so the count is held at
    // 65535. Free space is held at the total: 64000, not 128000.
    struct { unsigned long long total, avail; uint16_t spc, freec, clusters; } cases[] = {
        {10 * MB, 4 * MB, 1, 8192, 20480},
        {65535ull * 512, 65535ull * 512, 1, 65535, 65535},
        {65536ull * 512, 512, 2, 0, 32768},
        {2048 * MB, 1024 * MB, 64, 32768, 65535},
        {16ull << 40, 15ull << 40, 64, 65535, 65535},     /* 16 TB */
        {1000 * MB, 2000 * MB, 32, 64000, 64000},         /* free above total */
        {0, 0, 1, 0, 0},
    };
    for (const auto &c : cases) {
        DOS_REGS s{};
        // The scaling is called directly with made-up sizes, so these rows do not depend on the
        // host's disk.
        dos_disk_scale(c.total, c.avail, &s);
        EXPECT_EQ(s.ax, c.spc) << c.total;
        EXPECT_EQ(s.bx, c.freec) << c.total;
        EXPECT_EQ(s.cx, 512);
        EXPECT_EQ(s.dx, c.clusters) << c.total;
    }
}

TEST(Drive, CurrentDriveAndDeviceQueries)
{
    onDriveC();
    EXPECT_EQ(dos_call(DOS_AX(DOS_FN_CURDISK, 0)).ax & 0xFF, 2);
    // D: does not exist here, so the selection has no effect and the current drive is still 2,
    // which is C: counted from 0.
    dos_call(DOS_AX(DOS_FN_SELDISK, 0), nullptr, 0, 0, 3);                /* select D: */
    EXPECT_EQ(dos_call(DOS_AX(DOS_FN_CURDISK, 0)).ax & 0xFF, 2);
    EXPECT_EQ(err(dos_call(DOS_AX(DOS_FN_RESET, 0))), 0);

    uint8_t block[64];
    for (uint16_t bl : {0, 3}) {
        // The filler makes a stray write visible: byte 7 must still be AAh after the call.
        memset(block, 0xAA, sizeof block);
        DOS_REGS r = dos_call(DOS_AX(DOS_FN_IOCTL, DOS_IOCTL_BLOCK), block, bl, 0x0860);
        EXPECT_EQ(err(r), 0);
        EXPECT_EQ(block[1], 5);                        /* fixed disk */
        EXPECT_EQ(block[2] & 1, 1);                    /* not removable */
        EXPECT_EQ(block[7], 0xAA);                     /* nothing past the head */
    }
    // Drive 1 is A:, which is absent, so the error is 15. An existing drive with another code in
    // CX gives 1.
    EXPECT_EQ(err(dos_call(DOS_AX(DOS_FN_IOCTL, DOS_IOCTL_BLOCK), block, 1, 0x0860)), 15);
    EXPECT_EQ(err(dos_call(DOS_AX(DOS_FN_IOCTL, DOS_IOCTL_BLOCK), block, 3, 0x0840)), 1);
    DOS_REGS r = dos_call(DOS_AX(DOS_FN_IOCTL, DOS_IOCTL_GETMAP), nullptr, 3);
    EXPECT_EQ(err(r), 0);
    EXPECT_EQ(r.ax & 0xFF, 0);
    EXPECT_EQ(err(dos_call(DOS_AX(DOS_FN_IOCTL, DOS_IOCTL_GETMAP), nullptr, 1)), 15);
    EXPECT_EQ(err(dos_call(DOS_AX(DOS_FN_IOCTL, DOS_IOCTL_GETMAP), nullptr, 26)), 15);
}
