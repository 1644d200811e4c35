/* The host layer's write-behind and read-ahead, through dos_int21: what
   every call returns and what the file holds stay as without them, a
   failed write of buffered data is reported by the call that wrote it
   out, and nothing pending is lost at exit or to an ending signal. */
#include <gtest/gtest.h>
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>
#include <string>
#include "dos.h"
#include "dos_err.h"
#include "dos_sig.h"
#include "dos_test.h"
#include "dos_call.h"
#include "temp_dir.h"
#include "childrun.h"

namespace {

int err(const DOS_REGS &r) { return r.carry ? r.ax : 0; }

uint16_t handleOf(const DOS_REGS &r)
{
    EXPECT_EQ(err(r), 0);
    return r.ax;
}

uint16_t dosCreate(const char *name) { return handleOf(dos_call(DOS_AX(DOS_FN_CREATE, 0), name)); }
uint16_t dosOpen(const char *name, uint8_t al) { return handleOf(dos_call(DOS_AX(DOS_FN_OPEN, al), name)); }

/* The error of a write of s, 0 when it moved all of it. */
int dosWrite(uint16_t h, const std::string &s)
{
    DOS_REGS r = dos_call(DOS_AX(DOS_FN_WRITE, 0), s.data(), h, (uint16_t)s.size());
    if (r.carry)
        return r.ax;
    EXPECT_EQ(r.ax, s.size());
    return 0;
}

std::string dosRead(uint16_t h, uint16_t n)
{
    std::string buf(n, '\0');
    DOS_REGS r = dos_call(DOS_AX(DOS_FN_READ, 0), &buf[0], h, n);
    EXPECT_EQ(r.carry, 0);
    buf.resize(r.carry ? 0 : r.ax);
    return buf;
}

long dosSeek(uint16_t h, uint8_t mode, int32_t off)
{
    DOS_REGS r = dos_call(DOS_AX(DOS_FN_LSEEK, mode), nullptr, h, (uint16_t)((uint32_t)off >> 16),
                          (uint16_t)off);
    return r.carry ? -(long)r.ax : (long)((uint32_t)r.dx << 16 | r.ax);
}

int dosClose(uint16_t h) { return err(dos_call(DOS_AX(DOS_FN_CLOSE, 0), nullptr, h)); }

/* n bytes that tell their offset from start. */
std::string pattern(size_t start, size_t n)
{
    std::string s(n, '\0');
    for (size_t i = 0; i < n; i++)
        s[i] = (char)((start + i) * 7 % 251);
    return s;
}

uint16_t seenAx, seenDi;
uint8_t answer;
uint8_t handler(uint16_t ax, uint16_t di)
{
    seenAx = ax;
    seenDi = di;
    return answer;
}

void setVector24(DOS_INT24 h)
{
    DOS_REGS r{};
    r.ax = DOS_AX(DOS_FN_SETVEC, 0x24);
    r.ds = (void *)h;
    dos_int21(&r);
}

}  // namespace

TEST(Buffers, ASecondHandleReadsWhatTheFirstWrote)
{
    TempDir d("hostbuf.", TempDir::kEnter);
    uint16_t w = dosCreate("F.BIN");
    ASSERT_EQ(dosWrite(w, "written first, "), 0);
    uint16_t r = dosOpen("F.BIN", 0);
    EXPECT_EQ(dosRead(r, 100), "written first, ");
    ASSERT_EQ(dosWrite(w, "then more"), 0);         /* two handles: nothing waits */
    EXPECT_EQ(dosRead(r, 100), "then more");
    EXPECT_EQ(dosClose(r), 0);
    ASSERT_EQ(dosWrite(w, "; alone again"), 0);
    EXPECT_EQ(dosClose(w), 0);
    EXPECT_EQ(d.get("F.BIN"), "written first, then more; alone again");

    /* a handle that reads ahead, then another that writes within what it read */
    d.put("G.BIN", pattern(0, 300000));
    r = dosOpen("G.BIN", 0);
    for (int i = 0; i < 3; i++)
        ASSERT_EQ(dosRead(r, 8192), pattern(8192 * i, 8192));
    w = dosOpen("G.BIN", DOS_ACCESS_WRITE | DOS_SHARE_DENYNONE);
    EXPECT_EQ(dosSeek(w, 0, 30000), 30000);
    ASSERT_EQ(dosWrite(w, "NEW"), 0);
    EXPECT_EQ(dosRead(r, 8192), pattern(24576, 30000 - 24576) + "NEW" + pattern(30003, 32768 - 30003));
    EXPECT_EQ(dosClose(w), 0);
    EXPECT_EQ(dosClose(r), 0);
}

TEST(Buffers, ReadingAheadKeepsTheHandlesPosition)
{
    TempDir d("hostbuf.", TempDir::kEnter);
    d.put("F.BIN", pattern(0, 300000));
    uint16_t h = dosOpen("F.BIN", DOS_ACCESS_BOTH);
    for (int i = 0; i < 4; i++)
        ASSERT_EQ(dosRead(h, 8192), pattern(8192 * i, 8192)) << i;
    EXPECT_EQ(dosSeek(h, 1, 0), 32768);
    EXPECT_EQ(dosRead(h, 8192), pattern(32768, 8192));
    ASSERT_EQ(dosWrite(h, "XYZ"), 0);               /* where the reads left the handle */
    EXPECT_EQ(dosSeek(h, 1, 0), 40963);
    EXPECT_EQ(dosRead(h, 5), pattern(40963, 5));

    /* a change beside the host is seen by the first read after a seek */
    for (int i = 0; i < 4; i++)
        ASSERT_EQ(dosRead(h, 8192), pattern(40968 + 8192 * i, 8192)) << i;
    int fd = ::open(d.at("F.BIN").c_str(), O_WRONLY);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(pwrite(fd, "QQ", 2, 80000), 2);
    ::close(fd);
    EXPECT_EQ(dosSeek(h, 0, 80000), 80000);
    EXPECT_EQ(dosRead(h, 4), "QQ" + pattern(80002, 2));
    /* and the last bytes of the file, read ahead to its end */
    EXPECT_EQ(dosSeek(h, 2, -20000), 280000);
    for (int i = 0; i < 3; i++)
        ASSERT_EQ(dosRead(h, 6000), pattern(280000 + 6000 * i, 6000)) << i;
    EXPECT_EQ(dosRead(h, 6000), pattern(298000, 2000));
    EXPECT_EQ(dosRead(h, 6000), "");
    EXPECT_EQ(dosClose(h), 0);
    std::string want = pattern(0, 300000);
    want.replace(40960, 3, "XYZ");
    want.replace(80000, 2, "QQ");
    EXPECT_EQ(d.get("F.BIN"), want);
}

TEST(Buffers, AFailedWriteOutIsReportedByTheCallThatCausedIt)
{
    /* Each call that writes out a handle's pending bytes, and each way
       the host's write can fail there: what a failed write reports, and
       the call's own work is not done (the handle of a close or a
       replacement is closed all the same). */
    struct Call {
        const char *what;
        int (*run)(uint16_t h);
        bool closes;
    };
    const Call calls[] = {
        {"the write that fills the buffer",
         [](uint16_t h) { return dosWrite(h, std::string(65536, 'f')); }, false},
        {"close", [](uint16_t h) { return dosClose(h); }, true},
        {"seek", [](uint16_t h) { long p = dosSeek(h, 0, 0); return p < 0 ? (int)-p : 0; }, false},
        {"disk reset", [](uint16_t) { return err(dos_call(DOS_AX(DOS_FN_RESET, 0))); }, false},
        {"the write that sets the length", [](uint16_t h) { return dosWrite(h, ""); }, false},
        {"rename",
         [](uint16_t) {
             DOS_REGS r{};
             r.ax = DOS_AX(DOS_FN_RENAME, 0);
             r.ds = (void *)"F.BIN";
             r.es = (void *)"G.BIN";
             dos_int21(&r);
             return err(r);
         },
         false},
        {"replace",
         [](uint16_t h) {
             return err(dos_call(DOS_AX(DOS_FN_REPLACE, DOS_REPLACE_DO), "OLD.BIN", h));
         },
         true},
    };
    const struct {
        int errnum;
        bool handler;   /* a handler of the program's own at vector 24h, failing the call */
        int want;
    } faults[] = {
        {ENOSPC, false, DOS_E_WRITE}, {EDQUOT, false, DOS_E_WRITE}, {EFBIG, false, DOS_E_WRITE},
        {EIO, false, DOS_E_WRITE},    {EIO, true, DOS_E_FAIL24},
    };
    for (const Call &c : calls) {
        for (const auto &f : faults) {
            SCOPED_TRACE(std::string(c.what) + ", " + strerror(f.errnum) +
                         (f.handler ? ", a handler" : ""));
            TempDir d("hostbuf.", TempDir::kEnter);
            d.put("OLD.BIN", "older");
            uint16_t h = dosCreate("F.BIN");
            ASSERT_EQ(dosWrite(h, "pending"), 0);
            setVector24(f.handler ? handler : dos_host_int24);
            answer = DOS_INT24_FAIL;
            seenDi = 0xFFFF;
            dos_test_write_out_fails(f.errnum);
            EXPECT_EQ(c.run(h), f.want);
            if (f.handler) {
                EXPECT_EQ(seenDi & 0xFF, DOS_CE_WRITE);
                EXPECT_EQ(seenAx >> 8 & 1, 1) << "a write";
            }
            EXPECT_EQ(d.get("OLD.BIN"), "older");
            EXPECT_TRUE(d.exists("F.BIN"));
            EXPECT_FALSE(d.exists("G.BIN"));
            EXPECT_EQ(dosClose(h), c.closes ? DOS_E_HANDLE : 0);
            setVector24(dos_host_int24);
        }
    }

    /* an I/O error the handler ignores: the call goes on */
    TempDir d("hostbuf.", TempDir::kEnter);
    uint16_t h = dosCreate("F.BIN");
    ASSERT_EQ(dosWrite(h, "pending"), 0);
    setVector24(handler);
    answer = DOS_INT24_IGNORE;
    dos_test_write_out_fails(EIO);
    EXPECT_EQ(dosSeek(h, 0, 3), 3);
    EXPECT_EQ(dosClose(h), 0);
}

namespace {

void writeTail()
{
    /* an exit handler's write through a handle still open (handle 5) */
    const char tail[] = " and the exit handler's";
    uint16_t done;
    dos_rw(DOS_FN_WRITE, 5, (void *)tail, sizeof tail - 1, &done);
}

void askDirectory()
{
    /* an exit handler's call that writes the buffers out, ignoring its result */
    char dir[64] = {};
    dos_call(DOS_AX(DOS_FN_GETCWD, 0), dir);
}

}  // namespace

TEST(Buffers, WrittenOutAtExit)
{
    /* What the handles still open hold is written after the exit list;
       a failure there makes a successful exit code 3. */
    const struct {
        int fault, code, want;
        void (*handler)();
        const char *file;
    } cases[] = {
        {0, 0, 0, writeTail, "pending and the exit handler's"},
        {ENOSPC, 0, 3, writeTail, ""},
        {EIO, 0, 3, writeTail, ""},
        {ENOSPC, 5, 5, writeTail, ""},
        {ENOSPC, 0, 3, askDirectory, ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::to_string(c.fault) + ", exit code " + std::to_string(c.code));
        TempDir d("hostbuf.", TempDir::kEnter);
        ChildRun r = runChild([&] {
            if (dosCreate("F.BIN") != 5 || dosWrite(5, "pending") != 0)
                _exit(100);
            dos_atexit(c.handler);
            if (c.fault)
                dos_test_write_out_fails(c.fault);
            dos_exit(c.code);
        });
        EXPECT_EQ(r.signal, 0);
        EXPECT_EQ(r.code, c.want);
        EXPECT_EQ(d.get("F.BIN"), c.file);
    }
}

TEST(Buffers, AnEndingSignalFindsThemWhole)
{
    /* A process that writes records of 1000 bytes as fast as it can is
       ended by a timer's signal at some point: most often while the host
       writes a full buffer out, when the signal comes in as that write
       returns. The file then holds whole records, each once, in order:
       every one the process wrote, pending ones included. */
    std::string records = pattern(0, 8000000);
    for (int round = 0; round < 24; round++) {
        SCOPED_TRACE(round);
        TempDir d("hostbuf.", TempDir::kEnter);
        const long usec = 200 + 100 * round;
        ChildRun r = runChild([usec, &records] {
            dos_sig_start();
            uint16_t h = dosCreate("F.BIN");
            struct itimerval t = {{0, 0}, {0, usec}};
            setitimer(ITIMER_REAL, &t, nullptr);
            uint16_t done;
            for (size_t k = 0; k < records.size() / 1000; k++)
                dos_rw(DOS_FN_WRITE, h, &records[1000 * k], 1000, &done);
            for (;;)
                pause();
        });
        EXPECT_EQ(r.signal, SIGALRM);
        const std::string got = d.get("F.BIN");
        EXPECT_EQ(got.size() % 1000, 0u) << got.size();
        EXPECT_TRUE(got == pattern(0, got.size())) << got.size() << " bytes";
    }
}
