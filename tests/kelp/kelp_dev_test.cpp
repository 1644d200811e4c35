/* The device table and the filing-system registry. */
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>
#include "kelp.h"

static std::string calls;

static SINT installA(void) { calls += "+A"; return 0; }
static SINT installB(void) { calls += "+B"; return 0; }
static SINT removeA(void) { calls += "-A"; return 0; }
static SINT removeB(void) { calls += "-B"; return -7; }

static k_dent devA = { nullptr, "AAA", installA, removeA, nullptr };
static k_dent devB = { nullptr, "BBB", installB, removeB, nullptr };
static k_dent devFil = { nullptr, "FIL", installA, nullptr, nullptr };

TEST(Devices, BuiltInFilIsFoundByWholeNameIgnoringCase)
{
    k_dent *prev = nullptr;
    k_dent *fil = k_devfnd("FIL", &prev);
    ASSERT_NE(fil, nullptr);
    EXPECT_EQ(prev->next, fil);        /* the head stands in for a predecessor */
    EXPECT_EQ(fil->next, nullptr);
    EXPECT_EQ(fil->open, dispatchOpen);
    EXPECT_EQ(k_devfnd("fil", nullptr), fil);
    EXPECT_EQ(k_devfnd("FI", nullptr), nullptr);
    EXPECT_EQ(k_devfnd("FILX", nullptr), nullptr);
    EXPECT_EQ(k_devfnd("", nullptr), nullptr);
}

TEST(Devices, ChainIsInstalledInFrontSkippingListedNames)
{
    devA.next = &devFil;               /* a second "FIL" must not go in */
    k_devadd(&devA);
    EXPECT_EQ(calls, "+A");
    k_dent *prev = nullptr;
    k_dent *fil = k_devfnd("FIL", &prev);
    ASSERT_NE(fil, nullptr);
    EXPECT_NE(fil, &devFil);
    EXPECT_EQ(prev, &devA);
    EXPECT_EQ(k_devfnd("aaa", &prev), &devA);

    k_devadd(&devB);
    k_devadd(&devA);                   /* listed already: nothing happens */
    EXPECT_EQ(calls, "+A+B");
    EXPECT_EQ(k_devfnd("AAA", &prev), &devA);
    EXPECT_EQ(prev, &devB);
    EXPECT_EQ(devA.next, fil);
}

TEST(Devices, RemoveUnlinksAndReturnsTheRemoveResult)
{
    k_devadd(&devA);
    k_devadd(&devB);
    calls.clear();
    EXPECT_EQ(k_devrem("XYZ"), 0);
    EXPECT_EQ(k_devrem("aaa"), 0);     /* from the middle */
    EXPECT_EQ(calls, "-A");
    EXPECT_EQ(k_devfnd("AAA", nullptr), nullptr);
    EXPECT_EQ(devB.next, k_devfnd("FIL", nullptr));
    EXPECT_EQ(k_devrem("BBB"), -7);    /* the first entry */
    EXPECT_EQ(k_devfnd("BBB", nullptr), nullptr);
    k_dent *prev = nullptr;
    EXPECT_NE(k_devfnd("FIL", &prev), nullptr);
    EXPECT_EQ(k_devrem("FIL"), 0);     /* "FIL" has no remove */
    EXPECT_EQ(k_devfnd("FIL", nullptr), nullptr);
}

TEST(Devices, ShutdownCallsEveryRemoveInListOrderWithoutUnlinking)
{
    k_devadd(&devA);
    k_devadd(&devB);
    calls.clear();
    shutdownDevices();
    EXPECT_EQ(calls, "-B-A");
    EXPECT_EQ(k_devfnd("AAA", nullptr), &devA);
}

static void report(void) { fprintf(stderr, "[%s]", calls.c_str()); }

static void installTwiceAndExit(void)
{
    static K_EXIT last;
    k_dent *list[] = { &devA, &devB, nullptr };
    k_ioinst(list);
    k_ioinst(list);
    k_onexit(&last, report);
    calls.clear();
    k_exit(0);
}

/* The exit list runs in registration order: a record linked after the
   shutdown shows what the shutdown did, and that it ran once. */
TEST(Devices, ShutdownRunsOnceAtExit)
{
    EXPECT_EXIT(installTwiceAndExit(), testing::ExitedWithCode(0), "^\\[-B-A\\]$");
}

static KFSYS fsOne = { nullptr, "ONE::", installA, nullptr, {} };
static KFSYS fsDup = { nullptr, "one::", installB, nullptr, {} };
static KFSYS fsTwo = { nullptr, "TWO::", nullptr, removeB, {} };
static KFSYS fsOdd = { nullptr, "ODD", nullptr, nullptr, {} };

TEST(FilingSystems, PrefixFormAndLookup)
{
    ASSERT_EQ(kfsysadd(&fsOne), 0);
    static const struct { const char *name; SWORD r; } rows[] = {
        { "ONE::X.DAT", 0 }, { "one::anything", 0 }, { "OnE::", 0 },
        { "ONE:", 1 }, { "ONEX::", 1 }, { "ONE:X:", 1 }, { "ON", 1 }, { "", 1 },
        { "X:\\ONE::", 1 }, { "TWO::X", -19 }, { "ABC::", -19 },
    };
    for (const auto &row : rows) {
        KFSYS *fs = nullptr;
        EXPECT_EQ(findFilingSystem(row.name, &fs), row.r) << row.name;
        EXPECT_EQ(fs, row.r == 0 ? &fsOne : nullptr) << row.name;
    }
    EXPECT_EQ(findFilingSystem("one::", nullptr), 0);
}

TEST(FilingSystems, DuplicatePrefixIsRefusedUnchanged)
{
    EXPECT_EQ(kfsysadd(&fsOne), 0);
    EXPECT_EQ(kfsysadd(&fsDup), -32);
    EXPECT_EQ(calls, "+A");
    EXPECT_EQ(kfsysadd(&fsTwo), 0);
    EXPECT_EQ(fsysList, &fsTwo);       /* most recent first */
    EXPECT_EQ(fsTwo.next, &fsOne);
    EXPECT_EQ(fsOne.next, nullptr);

    /* a name without the prefix form is linked untested, never found */
    EXPECT_EQ(kfsysadd(&fsOdd), 0);
    EXPECT_EQ(findFilingSystem("ODD::", nullptr), -19);
}

TEST(FilingSystems, RemoveRules)
{
    kfsysadd(&fsOne);
    kfsysadd(&fsTwo);
    EXPECT_EQ(kfsysrem("XYZ"), -33);
    EXPECT_EQ(kfsysrem("ONEX"), -33);          /* longer than three letters */
    EXPECT_EQ(kfsysrem("ONE::"), -33);
    EXPECT_EQ(kfsysrem("A_LONGER_NAME_THAN_ANY_BUFFER"), -33);
    EXPECT_EQ(kfsysrem("TWO"), -7);            /* its remove refuses */
    EXPECT_EQ(findFilingSystem("TWO::", nullptr), 0);
    EXPECT_EQ(kfsysrem("one"), 0);
    EXPECT_EQ(findFilingSystem("ONE::", nullptr), -19);
    EXPECT_EQ(fsysList, &fsTwo);
    EXPECT_EQ(fsTwo.next, nullptr);
    EXPECT_EQ(kfsysrem("ONE"), -33);
}

/* Starting the I/O system with one device whose install registers a
   filing system, the way the local filing system's entry does. */
static SINT installFs(void) { calls += "+F"; return kfsysadd(&fsOne); }
static SINT removeFs(void) { calls += "-F"; return kfsysrem("ONE"); }
static k_dent devFs = { nullptr, "ONE", installFs, removeFs, nullptr };

TEST(Start, InstSetsUpSemaphoreDefaultPathAndDevices)
{
    TEXT dir[80], path[128];
    ASSERT_EQ(chdir("/tmp"), 0);
    k_inst(&devFs, &devA, (k_dent *)nullptr);
    EXPECT_EQ(K_IOSEM, 0);
    EXPECT_EQ(k_scount(K_IOSEM), 0);
    EXPECT_EQ(calls, "+F+A+A");          /* the filing system's install, then devA's */
    k_dent *prev;
    EXPECT_EQ(k_devfnd("FIL", &prev), devFs.next);
    EXPECT_EQ(prev, &devFs);
    EXPECT_EQ(k_devfnd("ONE", &prev), &devFs);
    EXPECT_EQ(prev, &devA);
    EXPECT_EQ(findFilingSystem("ONE::", nullptr), 0);

    EXPECT_EQ(k_getpth(path), 0);
    EXPECT_STREQ(path, "LOC::C:\\TMP\\");
    k_defdir(dir, K_DEF_GET);
    EXPECT_STREQ(path + 7, dir);

    /* a second start adds only what is new */
    k_inst(&devFs, &devB, (k_dent *)nullptr);
    EXPECT_EQ(calls, "+F+A+A+B");
    EXPECT_EQ(k_semcrt(0), 1);          /* no second I/O semaphore was taken */
}

TEST(Start, DefaultPathAtTheRoot)
{
    TEXT path[128];
    ASSERT_EQ(chdir("/"), 0);
    k_inst((k_dent *)nullptr);
    k_getpth(path);
    EXPECT_STREQ(path, "LOC::C:\\");
}
