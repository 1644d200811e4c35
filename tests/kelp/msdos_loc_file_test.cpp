/* LOC:: frame and binary files on real files: install and remove, every
   open method, reads, writes, seeks, size changes, flushes and injected
   host failures. */
#include "kelp.h"
#include "dos.h"
#include "dos_test.h"
#include "loc_tmpdir.h"
#include <gtest/gtest.h>
#include <cctype>
#include <cstdio>
#include <string>

namespace {

// Function 35h with 24h in the low byte asks for the current critical-error handler. This host
// layer hands the address back as one pointer in es, so it compares directly with a handler's
// address.
void *vector24()
{
    DOS_REGS r = {};
    r.ax = 0x3524;
    dos_int21(&r);
    return r.es;
}

class LocFrame : public LocDir {};

TEST_F(LocFrame, InstallRegistersAndShutdownRemoves)
{
    k_dent *prev = nullptr;
    KFSYS *fs = nullptr;
    EXPECT_EQ(k_devfnd("LOC", nullptr), &K_FILE);
    EXPECT_EQ(k_devfnd("FIL", &prev) != nullptr, true);
    // The search reports the entry it passed just before the match, so this also pins the order of
    // the device list: K_FILE stands directly ahead of "FIL".
    EXPECT_EQ(prev, &K_FILE);
    ASSERT_EQ(findFilingSystem("LOC::", &fs), 0);
    EXPECT_STREQ(fs->name, "LOC::");
    EXPECT_EQ(fs->ops.open, loc_open);
    EXPECT_EQ(fs->ops.parse, loc_fparse);
    EXPECT_EQ(fs->ops.fdate, loc_fdate);
    EXPECT_EQ(vector24(), reinterpret_cast<void *>(&loc_criterr));
    /* the default path: the prefix, the host's drive and directory */
    std::string want = "LOC::C:";
    // The added slash becomes the closing backslash of the path. A host directory /tmp/ab is
    // expected as LOC::C:\TMP\AB\.
    for (char c : host + "/")
        want += c == '/' ? '\\' : (char)toupper((unsigned char)c);
    TEXT path[128];
    k_getpth(path);
    EXPECT_EQ(std::string(path), want);

    /* a second install registers nothing and keeps the host's handler */
    EXPECT_EQ(loc_install(), -32);
    // After the shutdown a further loc_remove finds nothing to take out, reports -33 and must
    // leave the restored handler in place.
    shutdownDevices();
    EXPECT_EQ(vector24(), reinterpret_cast<void *>(&dos_host_int24));
    EXPECT_EQ(findFilingSystem("LOC::", nullptr), -19);
    EXPECT_EQ(loc_remove(), -33);
    EXPECT_EQ(vector24(), reinterpret_cast<void *>(&dos_host_int24));
}

/* Linked after the start-up's shutdown record, so it runs after it. */
void reportShutdown()
{
    fprintf(stderr, "[%d %s]", findFilingSystem("LOC::", nullptr),
            vector24() == reinterpret_cast<void *>(&dos_host_int24) ? "host" : "ours");
}

TEST_F(LocFrame, ProcessEndRemovesTheFilingSystem)
{
    // The statement runs in a child process, so ending it leaves this process's installation
    // alone. The exit record is static because it stays linked until k_exit walks the records. The
    // pattern then demands both results: the filing system gone (-19) and the host's handler back.
    EXPECT_EXIT({
        static K_EXIT after;
        k_onexit(&after, reportShutdown);
        k_exit(0);
    }, ::testing::ExitedWithCode(0), "^\\[-19 host\\]$");
}

/* Open, and host-side helpers on one handle. */
class LocFile : public LocHandle {
protected:
    // A relative seek by zero moves nothing but writes the resulting position back through off.
    SLONG where()
    {
        SLONG off = 0;
        EXPECT_EQ(k_seek(h, K_SEEK_CURRENT, &off), 0);
        return off;
    }
    // Success is 0, not a byte count, and a short write arrives as an error code.
    SINT write(const std::string &s) { return k_write(h, (void *)s.data(), (UINT)s.size()); }
    // Turns a failure into text, so one comparison covers both outcomes: three bytes read give
    // "012", a read at the end gives "error -36".
    std::string read(UINT n)
    {
        std::string s(n, '\0');
        SINT got = k_read(h, &s[0], n);
        return got < 0 ? "error " + std::to_string(got) : s.substr(0, (size_t)got);
    }
    void close()
    {
        EXPECT_EQ(k_close(h), 0);
        h = nullptr;
    }
};

TEST_F(LocFile, ExistingReadsAndRefusesWrites)
{
    put("IN.DAT", "hello");
    // The variable's own address serves as a marker that no open could have returned. The refused
    // opens below must leave h holding it.
    void *before = &before;
    h = before;
    EXPECT_EQ(open("MISSING.DAT", 0), -33);
    EXPECT_EQ(h, before);
    EXPECT_EQ(open("NODIR\\X.DAT", 0), -42);
    ASSERT_EQ(open("in.dat", 0), 0);
    EXPECT_EQ(where(), 0);
    EXPECT_EQ(read(100), "hello");
    EXPECT_EQ(write("x"), -44);
    EXPECT_EQ(k_iow(h, K_REQ_FLUSH), -44);
    SLONG size = 1;
    EXPECT_EQ(k_iow(h, K_REQ_SETSIZE, &size), -44);
    close();
    EXPECT_EQ(get("IN.DAT"), "hello");

    ASSERT_EQ(open("IN.DAT", K_ACC_UPDATE | K_ACC_SHARE), 0);
    // The write starts at position 0 and replaces one byte in place, so "hello" becomes "Jello"
    // and keeps its length.
    EXPECT_EQ(write("J"), 0);
    EXPECT_EQ(k_iow(h, K_REQ_FLUSH), 0);
    close();
    EXPECT_EQ(get("IN.DAT"), "Jello");
}

TEST_F(LocFile, ReplaceTruncatesAndUpdateDecidesWrites)
{
    put("OUT.WVE", "old contents");
    // The 2 selects replacement and 0x100 the right to write. Without the latter the old contents
    // are still cut at the open, although the handle then refuses writes with -44.
    ASSERT_EQ(open("OUT.WVE", 0x002), 0);
    EXPECT_EQ(write("x"), -44);
    close();
    EXPECT_EQ(get("OUT.WVE"), "");

    put("OUT.WVE", "old contents");
    ASSERT_EQ(open("OUT.WVE", 0x102), 0);
    // The file was just emptied, so position 0 is already its end. The failed read does not move
    // the position, and the three bytes written next end at 3.
    EXPECT_EQ(read(10), "error -36");
    EXPECT_EQ(write("new"), 0);
    EXPECT_EQ(where(), 3);
    close();
    EXPECT_EQ(get("OUT.WVE"), "new");

    ASSERT_EQ(open("FRESH.WVE", 0x102), 0);
    close();
    EXPECT_TRUE(exists("FRESH.WVE"));
}

TEST_F(LocFile, AppendStartsAtTheEnd)
{
    put("LOG.TXT", "abc");
    ASSERT_EQ(open("LOG.TXT", K_OPEN_APPEND | K_ACC_UPDATE), 0);
    EXPECT_EQ(where(), 3);
    EXPECT_EQ(write("def"), 0);
    close();
    EXPECT_EQ(get("LOG.TXT"), "abcdef");
    // Appending needs an existing file; a missing one is reported and not created.
    EXPECT_EQ(open("NONE.TXT", K_OPEN_APPEND), -33);
}

TEST_F(LocFile, NewRefusesAnExistingName)
{
    put("TAKEN.DAT", "keep");
    EXPECT_EQ(open("TAKEN.DAT", K_OPEN_NEW | K_ACC_UPDATE), -32);
    EXPECT_EQ(get("TAKEN.DAT"), "keep");
    ASSERT_EQ(open("NEW.DAT", K_OPEN_NEW | K_ACC_UPDATE), 0);
    EXPECT_EQ(write("n"), 0);
    close();
    EXPECT_EQ(get("NEW.DAT"), "n");
    /* from version 3 on the host's create-new does the work */
    dos_test_fail(DOS_FN_CREATENEW, 5);
    EXPECT_EQ(open("OTHER.DAT", K_OPEN_NEW), -39);
}

// Repeats the open tests against a host reporting version 2, where exclusive creation has to be
// put together from older functions.
class LocFileV2 : public LocFile {
protected:
    unsigned hostVersion() const override { return 2; }
};

TEST_F(LocFileV2, NewRefusesAnExistingName)
{
    put("TAKEN.DAT", "keep");
    EXPECT_EQ(open("TAKEN.DAT", K_OPEN_NEW | K_ACC_UPDATE), -32);
    EXPECT_EQ(get("TAKEN.DAT"), "keep");
    /* below version 3: an open to look, then a plain create */
    dos_test_fail(DOS_FN_CREATENEW, 5);
    // The failure armed on create-new would surface here as -39 if that function were used, so the
    // success shows that it is not called.
    ASSERT_EQ(open("NEW.DAT", K_OPEN_NEW | K_ACC_UPDATE), 0);
    EXPECT_EQ(write("n"), 0);
    close();
    EXPECT_EQ(get("NEW.DAT"), "n");
    // Here the look itself fails with something other than a missing file. That says nothing about
    // whether the name is free, so the open must stop before it creates anything.
    dos_test_fail(DOS_FN_OPEN, 5);
    EXPECT_EQ(open("OTHER.DAT", K_OPEN_NEW), -39);
    EXPECT_FALSE(exists("OTHER.DAT"));
}

std::string tempName(char last) { return std::string("TEMP.$$") + last; }

// The name passed in supplies the directory, while its file part gives way to the series TEMP.$$A
// to TEMP.$$Z. The chosen name is written back into the caller's buffer, which must therefore be
// writable and large enough for a full path.
TEST_F(LocFile, UniqueTakesTheFirstFreeName)
{
    TEXT name[128];
    put(tempName('A'), "a");
    put(tempName('B'), "b");
    k_scpy(name, (dos + "X.DAT").c_str());
    ASSERT_EQ(k_open(&h, name, K_OPEN_UNIQUE), 0);
    EXPECT_EQ(std::string(name), "LOC::" + dos + tempName('C'));
    /* the unique method always writes */
    EXPECT_EQ(write("c"), 0);
    close();
    EXPECT_EQ(get(tempName('C')), "c");
    EXPECT_EQ(get(tempName('A')), "a");

    // A and B were put there above and C came from the open. Filling D to Z takes the last of the
    // 26 names, so the search ends with -1 and the caller's name stays unchanged.
    for (char c = 'D'; c <= 'Z'; c++)
        put(tempName(c), "");
    k_scpy(name, "X.DAT");
    EXPECT_EQ(k_open(&h, name, K_OPEN_UNIQUE), -1);
    EXPECT_STREQ(name, "X.DAT");
    /* a name in device form carries no parse record of its own */
    k_scpy(name, "LOC:X.DAT");
    EXPECT_EQ(k_open(&h, name, K_OPEN_UNIQUE), -38);
}

TEST_F(LocFileV2, UniqueTakesTheFirstFreeName)
{
    TEXT name[128];
    put(tempName('A'), "a");
    k_scpy(name, "X.DAT");
    ASSERT_EQ(k_open(&h, name, K_OPEN_UNIQUE), 0);
    EXPECT_EQ(std::string(name), "LOC::" + dos + tempName('B'));
    close();
    EXPECT_TRUE(exists(tempName('B')));
    /* a failure other than a missing file ends the search */
    dos_test_fail(DOS_FN_OPEN, 5);
    // The successful open replaced the buffer with the name it chose, so the request is set up
    // again.
    k_scpy(name, "X.DAT");
    EXPECT_EQ(k_open(&h, name, K_OPEN_UNIQUE), -39);
}

TEST_F(LocFile, RefusedMethodsAndFormats)
{
    put("IN.DAT", "0123456789");
    // The low four bits pick the open method, and neither 5 nor 15 is one.
    EXPECT_EQ(open("IN.DAT", 5), -45);
    EXPECT_EQ(open("IN.DAT", 15), -45);
    EXPECT_EQ(open("IN.DAT", 0x40), -4);
    EXPECT_EQ(open("IN.DAT", 0x8000), -41);

    /* the alternative binary format is binary */
    ASSERT_EQ(open("IN.DAT", 0x10), 0);
    SLONG off = 4;
    EXPECT_EQ(k_seek(h, K_SEEK_START, &off), 0);
    EXPECT_EQ(read(2), "45");
    close();

    /* undefined formats are byte streams that cannot seek */
    ASSERT_EQ(open("IN.DAT", 0x70), 0);
    // The refused seek leaves the position alone, so the read that follows still begins at the
    // first byte.
    EXPECT_EQ(k_seek(h, K_SEEK_START, &off), -45);
    EXPECT_EQ(read(3), "012");
    close();
}

TEST_F(LocFile, DeviceFormTakesAHostPath)
{
    put("IN.DAT", "dev");
    ASSERT_EQ(open("LOC:IN.DAT", 0), 0);
    EXPECT_EQ(read(10), "dev");
    close();
    /* the list of filing systems is no format of the device itself */
    ASSERT_EQ(open("LOC:IN.DAT", K_FMT_FSYSLIST), 0);
    SLONG off = 0;
    EXPECT_EQ(k_seek(h, K_SEEK_START, &off), -45);
    EXPECT_EQ(read(10), "dev");
    close();
}

TEST_F(LocFile, ReadsStopAtTheEnd)
{
    put("IN.DAT", std::string(20000, 'r'));
    ASSERT_EQ(open("IN.DAT", 0), 0);
    char buf[20000];
    // One request may ask for at most 16384 bytes, and a larger one is refused before anything
    // moves. A read of zero bytes returns 0 while data remains but -36 at the end, so it can serve
    // as an end test. The second full request gets the remaining 3616 bytes as a short count, not
    // an error.
    EXPECT_EQ(k_read(h, buf, 16385), -2);
    EXPECT_EQ(k_read(h, buf, 0), 0);
    EXPECT_EQ(where(), 0);
    EXPECT_EQ(k_read(h, buf, 16384), 16384);
    EXPECT_EQ(k_read(h, buf, 16384), 20000 - 16384);
    EXPECT_EQ(where(), 20000);
    EXPECT_EQ(k_read(h, buf, 1), -36);
    EXPECT_EQ(k_read(h, buf, 0), -36);
    close();

    put("EMPTY.DAT", "");
    ASSERT_EQ(open("EMPTY.DAT", 0), 0);
    EXPECT_EQ(k_read(h, buf, 0), -36);
    close();
}

TEST_F(LocFile, EmptyWriteLeavesTheFile)
{
    put("IN.DAT", "keep me");
    ASSERT_EQ(open("IN.DAT", K_ACC_UPDATE), 0);
    SLONG off = 2;
    ASSERT_EQ(k_seek(h, K_SEEK_START, &off), 0);
    // A DOS write of zero bytes cuts the file at the current position. Passed on to the host, this
    // call would leave "ke", so it has to be answered without a host write.
    EXPECT_EQ(k_write(h, (void *)"", 0), 0);
    EXPECT_EQ(where(), 2);
    close();
    EXPECT_EQ(get("IN.DAT"), "keep me");
}

TEST_F(LocFile, SeeksAreClampedAndWrittenBack)
{
    put("IN.DAT", "0123456789");
    ASSERT_EQ(open("IN.DAT", 0), 0);
    // The cases run in order on one handle, and the relative ones start where the case before left
    // off: 6, then -2 gives 4, then 100 is held at 10. The two extreme offsets catch arithmetic
    // that wraps: 10 + 0x7FFFFFFF does not fit a signed 32-bit value and must still end at 10.
    struct { SINT mode; SLONG off, to; } cases[] = {
        {K_SEEK_START, 4, 4},   {K_SEEK_START, 99, 10},  {K_SEEK_START, -1, 0},
        {K_SEEK_END, -3, 7},    {K_SEEK_END, 5, 10},     {K_SEEK_END, -11, 0},
        {K_SEEK_CURRENT, 0, 0}, {K_SEEK_CURRENT, 6, 6},  {K_SEEK_CURRENT, -2, 4},
        {K_SEEK_CURRENT, 100, 10}, {K_SEEK_CURRENT, -100, 0},
        {K_SEEK_END, 0x7FFFFFFF, 10}, {K_SEEK_START, (SLONG)0x80000000, 0},
    };
    for (auto &c : cases) {
        SLONG off = c.off;
        SCOPED_TRACE(std::to_string(c.mode) + " " + std::to_string(c.off));
        ASSERT_EQ(k_seek(h, c.mode, &off), 0);
        EXPECT_EQ(off, c.to);
        EXPECT_EQ(read(1), c.to < 10 ? std::string(1, (char)('0' + c.to)) : "error -36");
        // The one-byte read advanced the position unless it stood at the end. Stepping back one
        // therefore gives c.to again, or 9 after a failed read at 10. The seek below then restores
        // c.to for the next case.
        off = -1;
        ASSERT_EQ(k_seek(h, K_SEEK_CURRENT, &off), 0);
        EXPECT_EQ(off, c.to < 10 ? c.to : 9);
        off = c.to < 10 ? c.to : 10;
        ASSERT_EQ(k_seek(h, K_SEEK_START, &off), 0);
    }
    SLONG off = 1;
    // An unknown mode is refused before the offset is touched, so off keeps its 1.
    EXPECT_EQ(k_seek(h, 0, &off), -45);
    EXPECT_EQ(k_seek(h, 4, &off), -45);
    EXPECT_EQ(off, 1);
    close();
}

TEST_F(LocFile, SetSizeCutsAndGrows)
{
    put("IN.DAT", "0123456789");
    ASSERT_EQ(open("IN.DAT", K_ACC_UPDATE), 0);
    // The position starts beyond the new end, so the cut must pull it back from 8 to 4. Growing
    // the file later leaves the position at 1.
    SLONG off = 8, size = 4;
    ASSERT_EQ(k_seek(h, K_SEEK_START, &off), 0);
    ASSERT_EQ(k_iow(h, K_REQ_SETSIZE, &size), 0);
    EXPECT_EQ(where(), 4);
    EXPECT_EQ(get("IN.DAT"), "0123");
    off = 1;
    ASSERT_EQ(k_seek(h, K_SEEK_START, &off), 0);
    size = 6;
    ASSERT_EQ(k_iow(h, K_REQ_SETSIZE, &size), 0);
    EXPECT_EQ(where(), 1);
    off = 0;
    ASSERT_EQ(k_seek(h, K_SEEK_END, &off), 0);
    EXPECT_EQ(off, 6);
    EXPECT_EQ(get("IN.DAT").size(), 6u);

    /* a negative size is refused before the host is asked */
    size = -1;
    EXPECT_EQ(k_iow(h, K_REQ_SETSIZE, &size), -2);
    EXPECT_EQ(where(), 6);
    /* the host refuses to cut: its error, the position at the new size */
    off = 5;
    ASSERT_EQ(k_seek(h, K_SEEK_START, &off), 0);
    size = 2;
    // The size is changed by moving to the new end and writing zero bytes there, so the failure is
    // armed on the write function. By then the move has happened, hence position 2 in a file still
    // 6 bytes long.
    dos_test_fail(DOS_FN_WRITE, 29);
    EXPECT_EQ(k_iow(h, K_REQ_SETSIZE, &size), -34);
    EXPECT_EQ(where(), 2);
    EXPECT_EQ(get("IN.DAT").size(), 6u);
    close();
}

TEST_F(LocFile, ShortWritesKeepThePosition)
{
    ASSERT_EQ(open("OUT.DAT", 0x102), 0);
    ASSERT_EQ(write("0123"), 0);
    // The host takes 2 of 6 bytes, which counts as a failure (-34), and the position returns to 4.
    // A write of which nothing is taken has its own code, -37.
    dos_test_short(DOS_FN_WRITE, 2);
    EXPECT_EQ(write("abcdef"), -34);
    EXPECT_EQ(where(), 4);
    dos_test_short(DOS_FN_WRITE, 0);
    EXPECT_EQ(write("abcdef"), -37);
    EXPECT_EQ(where(), 4);
    /* the next write lands where the failed one began */
    EXPECT_EQ(write("XY"), 0);
    EXPECT_EQ(where(), 6);
    close();
    EXPECT_EQ(get("OUT.DAT"), "0123XY");
}

TEST_F(LocFile, HostFailuresArriveMapped)
{
    put("IN.DAT", "0123456789");
    ASSERT_EQ(open("IN.DAT", K_ACC_UPDATE), 0);
    dos_test_fail(DOS_FN_READ, 5);
    EXPECT_EQ(read(3), "error -39");
    EXPECT_EQ(where(), 0);
    dos_test_fail(DOS_FN_WRITE, 29);
    EXPECT_EQ(write("x"), -34);
    // This one arrives through the installed critical-error handler, whose code 0 maps to -39. The
    // neighbouring cases are plain host errors and go through the other table.
    dos_test_critical(DOS_FN_WRITE, 0);
    EXPECT_EQ(write("x"), -39);
    dos_test_fail(DOS_FN_RESET, 21);
    EXPECT_EQ(k_iow(h, K_REQ_FLUSH), -62);
    EXPECT_EQ(k_iow(h, 7), -45);
    EXPECT_EQ(k_iow(h, K_REQ_NOP), 0);
    dos_test_fail(DOS_FN_CLOSE, 31);
    EXPECT_EQ(k_close(h), -40);
    EXPECT_EQ(k_close(nullptr), 0);
    EXPECT_EQ(get("IN.DAT"), "0123456789");
}

TEST_F(LocFile, RefusedPositioningIsAnInternalFault)
{
    put("IN.DAT", "0123456789");
    ASSERT_EQ(open("IN.DAT", 0), 0);
    // A seek the host refuses is treated as a fault of the program, not as a file error, and ends
    // the process with code 3. The failure is armed inside the child, so this process's own calls
    // are not affected.
    EXPECT_EXIT({
        dos_test_fail(DOS_FN_LSEEK, 1);
        SLONG off = 3;
        k_seek(h, K_SEEK_START, &off);
    }, ::testing::ExitedWithCode(3), "");
}

/* A file the host cannot move to the end of (one of 4 GiB or more) is
   refused at the open with the host's error, its handle given back. */
TEST_F(LocFile, OpenRefusedWhenTheEndCannotBeReached)
{
    put("IN.DAT", "0123456789");
    // Repeated so that handles lost in refused opens would pile up and make the last open fail.
    // Host error 25 has no code of its own and becomes the general -3, with the host's number kept
    // in K_OSERR.
    for (int i = 0; i < 30; i++) {
        dos_test_fail(DOS_FN_LSEEK, 25);
        ASSERT_EQ(open("IN.DAT", 0), -3);
        ASSERT_EQ(K_OSERR, 25u);
    }
    EXPECT_EQ(open("IN.DAT", 0), 0);
}

} // namespace
