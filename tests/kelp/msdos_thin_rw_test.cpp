/* The thin path of binary reads and writes (k_intrw, dos_rw): the host
   layer's test controls, the error mapping, K_OSERR, the critical-error
   path on both host version branches and the panic on an invalid handle
   reach LOC:: reads and writes as they reach any call through the gate. */
#include "kelp.h"
#include "k_host.h"
#include "dos.h"
#include "dos_test.h"
#include "loc_tmpdir.h"
#include <gtest/gtest.h>
#include <fcntl.h>
#include <string>
#include <unistd.h>

namespace {

struct Mapped { UWORD host; SWORD code; };

/* A critical error takes its code from the critical table, not from the
   host error the same condition gives otherwise. */
static const Mapped criticals[] = {
    { 0, -39 }, { 1, -47 }, { 2, -41 }, { 3, -45 }, { 7, -3 },
    { 10, -34 }, { 11, -35 }, { 12, -3 },
};

class Thin : public LocDir {
protected:
    void *h = nullptr;
    char buf[16] = {};

    void openFile(UINT mode)
    {
        put("F.DAT", "0123456789");
        TEXT name[128] = "F.DAT";
        ASSERT_EQ(k_open(&h, name, mode), 0);
    }
    SINT rd(UINT n) { return k_read(h, buf, n); }
    SINT wr(const char *s) { return k_write(h, (void *)s, (UINT)strlen(s)); }
    SLONG where()
    {
        SLONG off = 0;
        EXPECT_EQ(k_seek(h, K_SEEK_CURRENT, &off), 0);
        return off;
    }
    void criticalsFail()
    {
        for (const Mapped &m : criticals) {
            SCOPED_TRACE(m.host);
            dos_test_critical(DOS_FN_READ, (UBYTE)m.host);
            EXPECT_EQ(rd(4), m.code);
            EXPECT_EQ(K_OSERR, m.host);     /* the high word cleared */
            dos_test_critical(DOS_FN_WRITE, (UBYTE)m.host);
            EXPECT_EQ(wr("ab"), m.code);
            EXPECT_EQ(K_OSERR, m.host);
            EXPECT_EQ(where(), 0);
        }
        ASSERT_EQ(k_close(h), 0);
        EXPECT_EQ(get("F.DAT"), "0123456789");
    }
};

class ThinV2 : public Thin {
protected:
    unsigned hostVersion() const override { return 2; }
};

TEST_F(Thin, HostErrorsMapAsThroughTheGate)
{
    static const Mapped table[] = {
        { 5, -39 }, { 19, -65 }, { 21, -62 }, { 29, -34 }, { 30, -35 },
        { 31, -40 }, { 32, -3 }, { 8, -10 },
    };
    openFile(K_ACC_UPDATE);
    for (const Mapped &m : table) {
        SCOPED_TRACE(m.host);
        dos_test_fail(DOS_FN_READ, m.host);
        EXPECT_EQ(rd(4), m.code);
        EXPECT_EQ(K_OSERR, m.host);
        dos_test_fail(DOS_FN_WRITE, m.host);
        EXPECT_EQ(wr("ab"), m.code);
        EXPECT_EQ(K_OSERR, m.host);
        EXPECT_EQ(where(), 0);
    }
    EXPECT_EQ(rd(4), 4);                /* each control served one call only */
    EXPECT_EQ(K_OSERR, 0u);
    EXPECT_EQ(std::string(buf, 4), "0123");
    EXPECT_EQ(_RESAX, 4);
    EXPECT_EQ(wr("ab"), 0);
    EXPECT_EQ(K_OSERR, 0u);
    ASSERT_EQ(k_close(h), 0);
    EXPECT_EQ(get("F.DAT"), "0123ab6789");
}

TEST_F(Thin, CriticalErrorsFailTheCall) { openFile(K_ACC_UPDATE); criticalsFail(); }

/* Below version 3 the handler answers ignore and the host reports
   success; the call still fails, and nothing was transferred. */
TEST_F(ThinV2, IgnoredCriticalErrorsStillFail) { openFile(K_ACC_UPDATE); criticalsFail(); }

TEST_F(Thin, ShortTransfersFromTheTestControl)
{
    openFile(K_ACC_UPDATE);
    dos_test_short(DOS_FN_READ, 3);
    EXPECT_EQ(rd(8), 3);
    dos_test_short(DOS_FN_WRITE, 1);
    EXPECT_EQ(wr("xyz"), -34);
    EXPECT_EQ(where(), 3);
    dos_test_short(DOS_FN_WRITE, 0);
    EXPECT_EQ(wr("xyz"), -37);
    EXPECT_EQ(wr("XY"), 0);
    ASSERT_EQ(k_close(h), 0);
    EXPECT_EQ(get("F.DAT"), "012XY56789");
}

TEST_F(Thin, InvalidHandlePanics)
{
    char b[4];
    EXPECT_EXIT({ dup2(2, 1); k_intrw(DOS_FN_READ, 19, b, 4); exit(0); },
                ::testing::ExitedWithCode(3), "FACILITY=20H FUNCTION=020H");
    EXPECT_EXIT({ dup2(2, 1); k_intrw(DOS_FN_WRITE, 19, b, 4); exit(0); },
                ::testing::ExitedWithCode(3), "FACILITY=20H FUNCTION=020H");
}

/* The host entry itself: what dos_int21 answers for the same call, and
   an armed control is taken by whichever path makes the call first. */
TEST_F(Thin, HostEntryAnswersAsTheDispatcher)
{
    put("G.DAT", "abcdef");
    DOS_REGS r = {};
    char name[] = "G.DAT";
    r.ax = 0x3D02;
    r.ds = name;
    dos_int21(&r);
    ASSERT_EQ(r.carry, 0);
    uint16_t fh = r.ax, done = 99;
    char b[8] = {};

    EXPECT_EQ(dos_rw(0x3F, fh, b, 4, &done), 0);
    EXPECT_EQ(done, 4);
    EXPECT_EQ(std::string(b, 4), "abcd");
    EXPECT_EQ(dos_rw(0x3F, fh, b, 8, &done), 0);
    EXPECT_EQ(done, 2);                 /* to the end */
    EXPECT_EQ(dos_rw(0x3F, fh, b, 8, &done), 0);
    EXPECT_EQ(done, 0);
    EXPECT_EQ(dos_rw(0x42, fh, b, 1, &done), 1);
    EXPECT_EQ(dos_rw(0x3F, 19, b, 1, &done), 6);

    dos_test_fail(DOS_FN_WRITE, 29);
    EXPECT_EQ(dos_rw(0x40, fh, b, 1, &done), 29);
    EXPECT_EQ(dos_rw(0x40, fh, (void *)"XY", 2, &done), 0);
    EXPECT_EQ(done, 2);
    dos_test_fail(DOS_FN_WRITE, 29);
    r = DOS_REGS{};
    r.ax = 0x4000;
    r.bx = fh;
    r.cx = 1;
    r.ds = b;
    dos_int21(&r);                      /* the dispatcher takes it now */
    EXPECT_EQ(r.carry, 1);
    EXPECT_EQ(r.ax, 29);
    /* the library's handler records the code and fails the call */
    K_OSERR = 0;
    dos_test_critical(DOS_FN_READ, 11);
    EXPECT_EQ(dos_rw(0x3F, fh, b, 1, &done), 83);
    EXPECT_EQ(K_OSERR & 0xFF, 11u);
    r = DOS_REGS{};
    r.ax = 0x3E00;
    r.bx = fh;
    dos_int21(&r);
    EXPECT_EQ(get("G.DAT"), "abcdefXY");
}

}
