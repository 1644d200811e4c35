/* The host call gate: result registers, both error tables, the critical
   path on both host version branches. The host's outcome is forced with
   the host layer's test controls on function 30h, which otherwise always
   succeeds. Each case runs in a process of its own, so the host version
   the gate reads once is the one a case sets first. */
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>
#include <string>
#include "childrun.h"
#include "dos_call.h"
#include "temp_dir.h"
#include "kelp.h"
#include "k_host.h"
#include "dos.h"
#include "dos_test.h"

static SWORD version(K_REGS *r)
{
    *r = K_REGS{};
    r->ax = 0x3000;
    return k_intms(r);
}

/* Set the host version and let the gate read it, before any control is
   armed on 30h. */
static void start(UBYTE major)
{
    dos_test_version(major);
    EXPECT_EQ(k_osmajor(), major);
}

static void installHandler(DOS_INT24 h)
{
    DOS_REGS r{};
    r.ax = 0x2524;
    r.ds = (void *)h;
    dos_int21(&r);
}

TEST(Gate, SuccessKeepsRegistersAndClearsHostError)
{
    start(5);
    K_REGS r;
    K_OSERR = 77;
    EXPECT_EQ(version(&r), 0);
    EXPECT_EQ(K_OSERR, 0u);
    EXPECT_EQ(_RESAX & 0xFF, 5);
    EXPECT_EQ(r.ax & 0xFF, 5);
    EXPECT_EQ(_RESBX, 0);

    /* a failed call stores its registers too */
    dos_test_fail(DOS_FN_VERSION, 2);
    EXPECT_EQ(version(&r), -33);
    EXPECT_EQ(_RESAX, 2);
    EXPECT_EQ(r.carry, 1);
}

TEST(Gate, HostErrorsMapByTable)
{
    start(5);
    static const struct { UWORD host; SWORD code; } rows[] = {
        { 2, -33 }, { 3, -42 }, { 4, -10 }, { 5, -39 }, { 8, -10 },
        { 15, -41 }, { 18, -33 }, { 19, -65 }, { 21, -62 }, { 26, -47 },
        { 29, -34 }, { 30, -35 }, { 31, -40 }, { 80, -32 },
        { 1, -3 }, { 7, -3 }, { 32, -3 }, { 82, -3 }, { 0xFFFF, -3 },
    };
    for (const auto &row : rows) {
        K_REGS r;
        dos_test_fail(DOS_FN_VERSION, row.host);
        EXPECT_EQ(version(&r), row.code) << "host error " << row.host;
        EXPECT_EQ(K_OSERR, row.host);
    }
}

TEST(Gate, UnlistedErrorShowsInHexadecimal)
{
    start(5);
    K_REGS r;
    TEXT text[128];
    dos_test_fail(DOS_FN_VERSION, 32);        /* sharing violation */
    EXPECT_EQ(version(&r), -3);
    EXPECT_EQ(K_OSERR, 32u);
    k_errs(text, -3);
    EXPECT_STREQ(text, "operating system error [20]");
}

TEST(Gate, InvalidHandlePanics)
{
    start(5);
    EXPECT_EXIT({
        K_REGS r;
        dup2(2, 1);             /* the panic line, where the death test reads */
        dos_test_fail(DOS_FN_VERSION, 6);
        version(&r);
        exit(0);
    }, testing::ExitedWithCode(3), "FACILITY=20H FUNCTION=020H");
}

/* Table 2, through the library's handler on a host that fails the call
   (error 83). */
TEST(Gate, CriticalErrorsMapByTable)
{
    start(5);
    static const struct { UBYTE crit; SWORD code; } rows[] = {
        { 0, -39 }, { 1, -47 }, { 2, -41 }, { 3, -45 }, { 4, -3 }, { 5, -3 },
        { 6, -3 }, { 7, -3 }, { 8, -3 }, { 9, -3 }, { 10, -34 }, { 11, -35 },
        { 12, -3 }, { 0x0F, -3 }, { 0xFF, -3 },
    };
    installHandler(loc_criterr);
    for (const auto &row : rows) {
        K_REGS r;
        dos_test_critical(DOS_FN_VERSION, row.crit);
        EXPECT_EQ(version(&r), row.code) << "critical code " << (int)row.crit;
        EXPECT_EQ(_RESAX, 83);
        EXPECT_EQ(K_OSERR, row.crit);   /* flags and drive dropped */
    }
    /* the next call starts clean */
    K_REGS r;
    EXPECT_EQ(version(&r), 0);
    EXPECT_EQ(K_OSERR, 0u);
}

TEST(Gate, SameConditionDiffersByPath)
{
    start(5);
    K_REGS r;
    /* the host's own handler: the plain host errors of Table 1 */
    dos_test_critical(DOS_FN_VERSION, 2);
    EXPECT_EQ(version(&r), -62);
    EXPECT_EQ(K_OSERR, 21u);
    dos_test_critical(DOS_FN_VERSION, 7);
    EXPECT_EQ(version(&r), -47);
    EXPECT_EQ(K_OSERR, 26u);

    installHandler(loc_criterr);
    dos_test_critical(DOS_FN_VERSION, 2);
    EXPECT_EQ(version(&r), -41);
    EXPECT_EQ(K_OSERR, 2u);
    dos_test_critical(DOS_FN_VERSION, 7);
    EXPECT_EQ(version(&r), -3);
    EXPECT_EQ(K_OSERR, 7u);
}

TEST(Gate, IgnoredCriticalErrorBeforeVersion3StillFails)
{
    K_REGS r;
    start(2);
    installHandler(loc_criterr);
    dos_test_critical(DOS_FN_VERSION, 2);
    EXPECT_EQ(version(&r), -41);
    EXPECT_EQ(r.carry, 0);          /* the host reported success */
    EXPECT_EQ(K_OSERR, 2u);
    EXPECT_EQ(version(&r), 0);
    EXPECT_EQ(K_OSERR, 0u);
}

TEST(Gate, HandlerAnswersByVersion)
{
    start(5);
    EXPECT_EQ(loc_criterr(0x1A02, 0x1207), 3);
    EXPECT_EQ(K_OSERR, 0x1A020007u);
}

TEST(Gate, HandlerIgnoresBeforeVersion3)
{
    start(2);
    EXPECT_EQ(loc_criterr(0x1A02, 0x0B), 0);
    EXPECT_EQ(K_OSERR, 0x1A02000Bu);
}

/* Write text to the file at path in one write; false on failure. */
static bool putFile(const char *path, const std::string &text)
{
    int fd = open(path, O_WRONLY);
    bool ok = fd >= 0 && write(fd, text.data(), text.size()) == (ssize_t)text.size();
    if (fd >= 0)
        close(fd);
    return ok;
}

/* Mount a read-only file system on dir, in a user and mount namespace of
   the calling process's own; false where the machine allows none. */
static bool readOnlyMount(const std::string &dir)
{
    uid_t uid = getuid();
    gid_t gid = getgid();
    if (unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0)
        return false;
    putFile("/proc/self/setgroups", "deny");
    if (!putFile("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1") ||
        !putFile("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1"))
        return false;
    return mount("none", dir.c_str(), "tmpfs", MS_RDONLY, nullptr) == 0;
}

/* A real write-protect condition, a create or a directory made on a
   read-only file system: through the library's handler it is critical
   code 0 (Table 2), through the host's own handler host error 19
   (Table 1), on both sides of host version 3. */
TEST(Gate, ReadOnlyFileSystemIsAWriteProtectViolation)
{
    enum { SKIP = 77 };
    struct { UBYTE major; bool handler; UWORD fn; SWORD code; ULONG oserr; } rows[] = {
        { 5, true, 0x3C00, -39, 0 },  { 5, true, 0x3900, -39, 0 },
        { 5, false, 0x3C00, -65, 19 }, { 5, false, 0x3900, -65, 19 },
        { 2, true, 0x3C00, -39, 0 },
    };
    TempDir d("hostdir.", TempDir::kEnter);
    d.mkdir("RO");
    for (const auto &row : rows) {
        ChildRun c = runChild([&] {
            if (!readOnlyMount(d.path + "/RO"))
                _exit(SKIP);
            start(row.major);
            if (row.handler)
                installHandler(loc_criterr);
            K_REGS r{};
            r.ax = row.fn;
            r.ds = (void *)"RO\\NEW.WVE";
            SWORD got = k_intms(&r);
            _exit(got == row.code && K_OSERR == row.oserr ? 0 : 1);
        });
        if (c.code == SKIP)
            GTEST_SKIP() << "no read-only file system can be mounted here";
        EXPECT_EQ(c.code, 0) << "function " << std::hex << row.fn << " version "
                             << (int)row.major << (row.handler ? " handler" : "");
    }
}
