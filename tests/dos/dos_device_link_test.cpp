// Regression cases for faults found by fuzzing and by the real-fault tests
// of the converter. Each case names the fault it guards against.
#include <gtest/gtest.h>

#include <unistd.h>

#include "dos_call.h"
#include "temp_dir.h"

// F1: a create whose name leads to a host character device (a link to
// /dev/full) must open the device, not refuse it, so that a full device is
// reported by the write as "0 bytes written" (LOC:: turns that into "Disk
// full").
TEST(Regress, CreateThroughALinkToAFullDeviceOpensItAndWritesNothing)
{
    TempDir d("hostdir.", TempDir::kEnter);
    ASSERT_EQ(0, symlink("/dev/full", (d.path + "/OUT.WVE").c_str()));
    DOS_REGS c = dos_call(DOS_AX(DOS_FN_CREATE, 0), "OUT.WVE");
    ASSERT_EQ(0, c.carry) << "host error " << c.ax;
    char buf[32] = {0};
    DOS_REGS w = dos_call(DOS_AX(DOS_FN_WRITE, 0), buf, c.ax, sizeof buf);
    EXPECT_EQ(0, w.carry);
    EXPECT_EQ(0, w.ax);
    dos_call(DOS_AX(DOS_FN_CLOSE, 0), nullptr, c.ax);

    // A link to /dev/null takes everything, and nothing is created.
    ASSERT_EQ(0, symlink("/dev/null", (d.path + "/NUL.WVE").c_str()));
    c = dos_call(DOS_AX(DOS_FN_CREATE, 0), "NUL.WVE");
    ASSERT_EQ(0, c.carry) << "host error " << c.ax;
    w = dos_call(DOS_AX(DOS_FN_WRITE, 0), buf, c.ax, sizeof buf);
    EXPECT_EQ(0, w.carry);
    EXPECT_EQ(sizeof buf, w.ax);
    dos_call(DOS_AX(DOS_FN_CLOSE, 0), nullptr, c.ax);
}
