/* Opening through the device table and the filing systems, the calls on
   a handle, the filing-system list and the whole-file calls. */
#include <gtest/gtest.h>
#include <string>
#include <string.h>
#include "fakefs.h"

/* A device of the tests' own, named like a filing system, so that the
   device form and the prefix form of one name can be told apart. */
static std::string devName;
static UINT devMode;
// The handle given out is the address of devName, not an object with an I/O header, so it must not
// be passed to k_close.
static SINT devOpen(void **handle, TEXT *name, UINT mode)
{
    devName = name;
    devMode = mode;
    *handle = &devName;
    return 0;
}
static k_dent tstDevice = { nullptr, "TST", nullptr, nullptr, devOpen };

class Files : public testing::Test {
protected:
    void *h = nullptr;
    void SetUp() override
    {
        fake::setUp();
        k_devadd(&tstDevice);
    }
};

TEST_F(Files, DeviceFormPicksTheDeviceEverythingElseFil)
{
    // One of dev and fs is set in each row and names the route expected. A single colon after a
    // device name selects the device, which gets the rest of the name: "TST:X.DAT" hands it
    // "X.DAT". A doubled colon selects a filing system, and the prefix is gone from the completed
    // path. An unmatched "ABC:" stays part of the file name.
    static const struct { const char *name; const char *dev; const char *fs; } rows[] = {
        { "TST:X.DAT", "X.DAT", nullptr },
        { "tst:", "", nullptr },                        /* four characters */
        { "TST:C:\\X", "C:\\X", nullptr },
        { "TST::X.DAT", nullptr, "C:\\WORK\\X.DAT" },   /* prefix form */
        { "X.DAT", nullptr, "C:\\WORK\\X.DAT" },
        { "ABC:X", nullptr, "C:\\WORK\\ABC:X" },        /* not a device */
        { "TS:X", nullptr, "C:\\WORK\\TS:X" },
        { "OTH:X", nullptr, "C:\\WORK\\OTH:X" },        /* a filing system, not a device */
    };
    for (const auto &row : rows) {
        TEXT name[128];
        // k_open takes a writable name and may write into it, so the literal is copied into a full
        // 128-byte buffer.
        k_scpy(name, row.name);
        // The marker cannot be an empty string, because the "tst:" row expects the device to
        // receive exactly that.
        devName = "(none)";
        fake::last = fake::Call{};
        h = nullptr;
        EXPECT_EQ(k_open(&h, name, 0x100), 0) << row.name;
        if (row.dev) {
            EXPECT_EQ(devName, row.dev) << row.name;
            EXPECT_EQ(devMode, 0x100u);
            // After the reset above, slot -1 means that no filing-system operation ran.
            EXPECT_EQ(fake::last.slot, -1) << row.name;
        } else {
            EXPECT_EQ(devName, "(none)") << row.name;
            EXPECT_EQ(fake::last.slot, 0) << row.name;
            EXPECT_EQ(fake::last.path, row.fs) << row.name;
            EXPECT_EQ(fake::last.a, 0x100u);
            // Only this branch has a real I/O object to close.
            EXPECT_EQ(k_close(h), 0);
        }
    }
}

TEST_F(Files, FilStillOpensAfterItsEntryIsRemoved)
{
    TEXT name[128] = "X.DAT";
    // The result 0 shows that the entry was there to remove. The open below must then succeed
    // without it.
    EXPECT_EQ(k_devrem("FIL"), 0);
    ASSERT_EQ(k_open(&h, name, 0), 0);
    EXPECT_EQ(fake::last.path, "C:\\WORK\\X.DAT");
    EXPECT_EQ(k_close(h), 0);
}

TEST_F(Files, DispatcherRefusals)
{
    TEXT name[128] = "X.DAT";
    // Any non-null address does here; the last check uses it to show that a failed open leaves the
    // caller's handle alone.
    void *keep = &name;
    h = keep;
    // Both modes have bit 0x8000 set and are refused before the name is looked at, which the parse
    // count confirms.
    EXPECT_EQ(k_open(&h, name, 0x8000), -41);
    EXPECT_EQ(k_open(&h, name, 0xFFFF), -41);
    EXPECT_EQ(fake::parses, 0);                 /* no filing system was asked */
    k_scpy(name, "XYZ::X.DAT");
    EXPECT_EQ(k_open(&h, name, 0), -19);
    k_scpy(name, "BAD");
    EXPECT_EQ(k_open(&h, name, 0), -38);
    k_scpy(name, "MISSING");
    EXPECT_EQ(k_open(&h, name, 0), -33);
    EXPECT_EQ(h, keep);
}

TEST_F(Files, UniqueOpenWritesTheCreatedNameBack)
{
    TEXT name[128];
    // Known bytes behind the string let the memcmp below tell a copy of the whole 128-byte buffer
    // from a copy of the text alone.
    memset(name, 'x', sizeof name);
    k_scpy(name, "oth::TEMP");
    ASSERT_EQ(k_open(&h, name, K_OPEN_UNIQUE), 0);
    // The name comes back with its prefix in capitals, its directory filled in and the created
    // file name in place of TEMP.
    EXPECT_STREQ(name, "OTH::C:\\WORK\\TEMP.$$C");
    EXPECT_EQ(memcmp(name, nameScratch, sizeof name), 0);
    EXPECT_EQ(k_close(h), 0);

    /* other methods leave the caller's name alone */
    k_scpy(name, "oth::TEMP");
    ASSERT_EQ(k_open(&h, name, K_OPEN_NEW), 0);
    EXPECT_STREQ(name, "oth::TEMP");
    EXPECT_EQ(k_close(h), 0);
}

TEST_F(Files, FilingSystemListGivesEachPrefixOnceThenEndOfFile)
{
    TEXT name[128] = "ignored";
    // Three letters, two colons and the terminating zero fill the six bytes exactly.
    TEXT buf[6];
    // The nines make a field that the read overwrites stand out.
    K_NINFO info = { 9, 9, 9 };
    ASSERT_EQ(k_open(&h, name, K_FMT_FSYSLIST), 0);
    EXPECT_EQ(fake::parses, 0);
    EXPECT_EQ(k_iow(h, K_REQ_READ, buf, &info), 0);
    EXPECT_STREQ(buf, "OTH::");                 /* most recently registered */
    EXPECT_EQ(info.version, 2);                 /* its ninfo filled it, and failed */
    EXPECT_EQ(fake::last.slot, 9);
    fake::last = fake::Call{};
    EXPECT_EQ(k_iow(h, K_REQ_READ, buf, nullptr), 0);
    EXPECT_STREQ(buf, "TST::");
    EXPECT_EQ(fake::last.slot, -1);             /* no record, no ninfo */
    // The end is reported again on a further read; the list does not start over.
    EXPECT_EQ(k_iow(h, K_REQ_READ, buf, nullptr), -36);
    EXPECT_EQ(k_iow(h, K_REQ_READ, buf, nullptr), -36);
    SLONG off = 0;
    // A list handle refuses seeks and writes with -45, and the refusals leave no signal behind on
    // the I/O semaphore.
    EXPECT_EQ(k_seek(h, K_SEEK_START, &off), -45);
    EXPECT_EQ(k_write(h, buf, 1), -45);
    EXPECT_EQ(k_iocount(), 0);
    EXPECT_EQ(k_close(h), 0);
}

TEST_F(Files, EmptyRegistryListEndsAtOnce)
{
    TEXT buf[6];
    // With both filing systems removed, the first read already finds the end.
    kfsysrem("TST");
    kfsysrem("OTH");
    ASSERT_EQ(openFsysList(&h), 0);
    EXPECT_EQ(k_iow(h, K_REQ_READ, buf, nullptr), -36);
    EXPECT_EQ(k_close(h), 0);
}

/* A driver that shows what each handle call hands it. */
static K_IRQ seen;
static UWORD seenCount;
static SINT seenMode;
// Reads deliver at most 3 bytes, a write of 13 fails, and a seek adds 1000 to the position. Other
// requests, closing among them, go to k_ioroot.
static SINT recorder(void *obj, K_IRQ *irq)
{
    // The copy keeps the request's pointers but not what they point to, so the count and the seek
    // mode are saved separately while the request is running.
    seen = *irq;
    switch (irq->type) {
    case K_REQ_READ:
        // The word behind second carries the count asked for on the way in and the count delivered
        // on the way out.
        seenCount = *(UWORD *)irq->second;
        *(UWORD *)irq->second = seenCount > 3 ? 3 : seenCount;
        break;
    case K_REQ_WRITE:
        seenCount = *(UWORD *)irq->second;
        // This refusal returns its code without setting the status word or posting a signal;
        // k_write must still report -34 and leave the semaphore at 0.
        if (seenCount == 13)
            return -34;
        break;
    case K_REQ_SEEK:
        seenMode = *(SINT *)irq->first;
        *(SLONG *)irq->second += 1000;
        break;
    default:
        return k_ioroot(obj, irq);
    }
    *irq->status = 0;
    // A completed request posts one signal, after its status is set, for the waiting call to
    // consume.
    k_iosignal();
    return 0;
}

TEST_F(Files, HandleCallsBecomeRequests)
{
    TEXT buf[16];
    ASSERT_EQ(k_ioalloc(&h, sizeof(K_IOHDR), recorder), 0);
    EXPECT_EQ(k_read(h, buf, 10), 3);
    EXPECT_EQ(seenCount, 10);
    EXPECT_EQ(seen.first, buf);
    EXPECT_EQ(k_read(h, buf, 0), 0);
    // Cleared so that the check after the next read proves the driver was never asked.
    seenCount = 0;
    EXPECT_EQ(k_read(h, buf, 32768), -2);      /* no count above 32767 fits the result */
    EXPECT_EQ(seenCount, 0);
    EXPECT_EQ(k_write(h, buf, 7), 0);           /* a status, not a count */
    EXPECT_EQ(seenCount, 7);
    EXPECT_EQ(k_write(h, buf, 65535), 0);
    EXPECT_EQ(seenCount, 65535);
    EXPECT_EQ(k_write(h, buf, 13), -34);
    SLONG off = -5;
    EXPECT_EQ(k_seek(h, K_SEEK_CURRENT, &off), 0);
    EXPECT_EQ(seenMode, K_SEEK_CURRENT);
    // The position travels both ways through the pointer: -5 goes in and -5 + 1000 = 995 comes
    // out.
    EXPECT_EQ(off, 995);
    EXPECT_EQ(k_iocount(), 0);
    EXPECT_EQ(k_close(h), 0);
    EXPECT_EQ(k_close(nullptr), 0);
}

TEST_F(Files, WholeFileCallsReachTheirSlots)
{
    K_INFO info;
    K_DINFO dinfo;
    K_NINFO ninfo;
    // The operations answer with codes of their own, so the result shows which one was reached.
    EXPECT_EQ(k_delete("A"), -102);
    EXPECT_EQ(fake::last.path, "C:\\WORK\\A");
    EXPECT_EQ(k_finfo("oth::B", &info), -103);
    EXPECT_EQ(fake::last.path, "C:\\WORK\\B");
    EXPECT_EQ(fake::last.ptr, &info);
    EXPECT_EQ(k_sfstat("C", 0x21, 0x23), -104);
    EXPECT_EQ(fake::last.a, 0x21u);
    EXPECT_EQ(fake::last.b, 0x23u);
    EXPECT_EQ(k_mkdir("D"), -106);
    EXPECT_EQ(fake::last.path, "C:\\WORK\\D");
    EXPECT_EQ(k_dinfo("E", &dinfo), -107);
    EXPECT_EQ(fake::last.ptr, &dinfo);
    EXPECT_EQ(k_ninfo("oth::", &ninfo), -4);
    EXPECT_EQ(fake::last.slot, 9);
    // The 32-bit stamp is passed on as two words, the low one 0x5678 in a and the high one 0x1234
    // in b.
    EXPECT_EQ(k_fdate("F", 0x12345678), -111);
    EXPECT_EQ(fake::last.a, 0x5678u);
    EXPECT_EQ(fake::last.b, 0x1234u);

    /* a failed resolution reaches no operation */
    static const char *bad[] = { "XYZ::A", "BAD" };
    for (const char *n : bad) {
        SINT want = n[0] == 'B' ? -38 : -19;
        // One reset covers all seven calls, since none of them may touch the record.
        fake::last = fake::Call{};
        EXPECT_EQ(k_delete(n), want);
        EXPECT_EQ(k_finfo(n, &info), want);
        EXPECT_EQ(k_sfstat(n, 0, 0), want);
        EXPECT_EQ(k_mkdir(n), want);
        EXPECT_EQ(k_dinfo(n, &dinfo), want);
        EXPECT_EQ(k_ninfo(n, &ninfo), want);
        EXPECT_EQ(k_fdate(n, 0), want);
        EXPECT_EQ(fake::last.slot, -1);
    }
}

TEST_F(Files, RenameTakesOnlyARegisteredPrefixOffTheNewName)
{
    // The old name is completed to a full path, but the new one is passed on as written, less a
    // registered prefix. "D:\NEW" has a single colon and so keeps it.
    static const struct { const char *newname; SINT r; const char *got; } rows[] = {
        { "NEW.DAT", -101, "NEW.DAT" },
        { "oth::NEW.DAT", -101, "NEW.DAT" },    /* another filing system is passed too */
        { "TST::", -101, "" },
        { "D:\\NEW", -101, "D:\\NEW" },
        { "XYZ::NEW", -19, nullptr },
    };
    for (const auto &row : rows) {
        fake::last = fake::Call{};
        EXPECT_EQ(k_rename("OLD", row.newname), row.r) << row.newname;
        if (row.got) {
            EXPECT_EQ(fake::last.path, "C:\\WORK\\OLD");
            EXPECT_EQ(fake::last.arg, row.got);
        } else {
            EXPECT_EQ(fake::last.slot, -1);
        }
    }
    EXPECT_EQ(k_rename("XYZ::OLD", "NEW"), -19);
}

/* The same calls on the local filing system, after the converter's
   start-up. */
TEST(FilesOnLoc, FilingSystemListAfterStartUp)
{
    TEXT name[128] = "";
    TEXT buf[6];
    K_NINFO info = { 9, 9, 9 };
    void *h = nullptr;
    // This test is outside the Files fixture, so the start-up call has to come before the list is
    // opened.
    k_inst(&K_FILE, (k_dent *)nullptr);
    ASSERT_EQ(k_open(&h, name, K_FMT_FSYSLIST), 0);
    EXPECT_EQ(k_iow(h, K_REQ_READ, buf, &info), 0);
    EXPECT_STREQ(buf, "LOC::");
    EXPECT_EQ(info.version, 2);
    EXPECT_EQ(info.release, 1);
    EXPECT_EQ(info.flags, 0);
    EXPECT_EQ(k_iow(h, K_REQ_READ, buf, nullptr), -36);
    EXPECT_EQ(k_iocount(), 0);
    EXPECT_EQ(k_close(h), 0);
    EXPECT_EQ(k_iocount(), 0);
}
