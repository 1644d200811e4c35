/* The standard handles: console writes arrive as one untranslated write,
   reads give at most 256 bytes and 0 at end of input. */
#include <gtest/gtest.h>
#include <string.h>
#include <unistd.h>
#include "dos_call.h"

/* Point host descriptor fd at the write end of a fresh pipe; returns the
   read end. */
static int pipeInto(int fd)
{
    // After the close, fd is the pipe's one write end in this process, so the caller's later dup2
    // onto fd drops it.
    int p[2];
    EXPECT_EQ(pipe(p), 0);
    EXPECT_EQ(dup2(p[1], fd), fd);
    close(p[1]);
    return p[0];
}

TEST(Console, WritesGoOutUntranslated)
{
    // Each number serves as both the host descriptor and the DOS handle.
    for (int fd : {1, 2}) {
        int saved = dup(fd);
        int in = pipeInto(fd);
        // Eleven bytes count here: a bare \n, a \r\n pair, a zero and an x behind it. Translation
        // or a stop at the zero would change the count.
        char text[] = "one\ntwo\r\n\0x";
        DOS_REGS r = dos_call(DOS_AX(DOS_FN_WRITE, 0), text, (uint16_t)fd, sizeof text - 1);
        EXPECT_EQ(r.carry, 0);
        EXPECT_EQ(r.ax, sizeof text - 1);
        char got[32] = {};
        EXPECT_EQ(read(in, got, sizeof got), (ssize_t)(sizeof text - 1));
        // The descriptor is put back before the bytes are compared, so a mismatch is reported on
        // the real one.
        dup2(saved, fd);
        close(saved);
        close(in);
        EXPECT_EQ(memcmp(got, text, sizeof text - 1), 0);
    }
}

TEST(Console, ReadIsBoundedAndEndsWithZero)
{
    int p[2];
    ASSERT_EQ(pipe(p), 0);
    ASSERT_EQ(dup2(p[0], 0), 0);
    close(p[0]);
    char big[600];
    memset(big, 'k', sizeof big);
    ASSERT_EQ(write(p[1], big, sizeof big), (ssize_t)sizeof big);
    // With no writer left, a read of the drained pipe returns 0 instead of blocking.
    close(p[1]);

    char buf[1000];
    memset(buf, 0, sizeof buf);
    DOS_REGS r = dos_call(DOS_AX(DOS_FN_READ, 0), buf, 0, sizeof buf);
    EXPECT_EQ(r.carry, 0);
    EXPECT_EQ(r.ax, 256);
    EXPECT_EQ(buf[256], 0);
    r = dos_call(DOS_AX(DOS_FN_READ, 0), buf, 0, 10);
    EXPECT_EQ(r.ax, 10);
    // 256 + 10 bytes are already taken; the loop fetches the other 334 as 256 and 78, then gets 0.
    unsigned total = 266;
    while ((r = dos_call(DOS_AX(DOS_FN_READ, 0), buf, 0, sizeof buf)).ax != 0) {
        ASSERT_EQ(r.carry, 0);
        total += r.ax;
    }
    EXPECT_EQ(total, 600u);
    EXPECT_EQ(r.carry, 0);
}

TEST(Console, AuxiliaryDevicesSwallowAndCloseFreesTheEntry)
{
    char b[4] = "abc";
    EXPECT_EQ(dos_call(DOS_AX(DOS_FN_WRITE, 0), b, 4, 3).ax, 3);
    EXPECT_EQ(dos_call(DOS_AX(DOS_FN_READ, 0), b, 3, 3).ax, 0);
    EXPECT_EQ(dos_call(DOS_AX(DOS_FN_CLOSE, 0), nullptr, 4, 0).carry, 0);
    DOS_REGS r = dos_call(DOS_AX(DOS_FN_WRITE, 0), b, 4, 3);
    EXPECT_EQ(r.carry, 1);
    EXPECT_EQ(r.ax, 6);
    // 19 is a table entry that is not open, 0xFFFF lies outside the table; both give error 6.
    r = dos_call(DOS_AX(DOS_FN_CLOSE, 0), nullptr, 19, 0);
    EXPECT_EQ(r.ax, 6);
    r = dos_call(DOS_AX(DOS_FN_CLOSE, 0), nullptr, 0xFFFF, 0);
    EXPECT_EQ(r.ax, 6);
}
