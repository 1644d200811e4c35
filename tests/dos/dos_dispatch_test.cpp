/*
 * Checks what a call reports in carry and ax, and how the test controls alter the next call: a
 * chosen version, a forced error, a critical error. A critical error goes to the handler set with
 * 2524h, whose return value decides whether the call fails or succeeds.
 */
#include <gtest/gtest.h>
#include "dos_call.h"
#include "dos_test.h"

TEST(Dispatch, VersionAndUnknownFunction)
{
    DOS_REGS r = dos_call(DOS_AX(DOS_FN_VERSION, 0));
    EXPECT_EQ(r.carry, 0);
    EXPECT_EQ(r.ax & 0xFF, 5);
    dos_test_version(2);
    EXPECT_EQ(dos_call(DOS_AX(DOS_FN_VERSION, 0)).ax & 0xFF, 2);
    dos_test_reset();
    r = dos_call(0xFF00);
    EXPECT_EQ(r.carry, 1);
    EXPECT_EQ(r.ax, 1);
}

TEST(Dispatch, FailNextAppliesOnceToItsFunction)
{
    dos_test_fail(DOS_FN_VERSION, 32);
    DOS_REGS r = dos_call(DOS_AX(DOS_FN_VERSION, 0));
    EXPECT_EQ(r.carry, 1);
    EXPECT_EQ(r.ax, 32);
    EXPECT_EQ(dos_call(DOS_AX(DOS_FN_VERSION, 0)).carry, 0);
}

// The handler is a plain function, so these statics carry its arguments out to the test and the
// chosen answer in; set answer before the call.
static uint16_t seenAx, seenDi;
static uint8_t answer;
static uint8_t handler(uint16_t ax, uint16_t di) { seenAx = ax; seenDi = di; return answer; }

TEST(Dispatch, CriticalErrorsGoThroughVector24)
{
    DOS_REGS r{};
    r.ax = 0x3524;
    dos_int21(&r);
    EXPECT_EQ(r.es, (void *)dos_host_int24);

    /* the host's own handler: the ordinary error for the condition */
    dos_test_critical(DOS_FN_VERSION, 2);
    EXPECT_EQ(dos_call(DOS_AX(DOS_FN_VERSION, 0)).ax, 21);

    r = DOS_REGS{};
    r.ax = 0x2524;
    r.ds = (void *)handler;
    dos_int21(&r);

    answer = 3;
    dos_test_critical(DOS_FN_VERSION, 11);
    r = dos_call(DOS_AX(DOS_FN_VERSION, 0));
    EXPECT_EQ(r.carry, 1);
    EXPECT_EQ(r.ax, 83);
    EXPECT_EQ(seenDi & 0xFF, 11);
    EXPECT_EQ(seenAx & 0xFF, 2);          /* drive C: */

    answer = 0;                          /* ignore: the call reports success */
    dos_test_critical(DOS_FN_VERSION, 0);
    EXPECT_EQ(dos_call(DOS_AX(DOS_FN_VERSION, 0)).carry, 0);

    // The same answer 3 gave error 83 above; under version 2 the call succeeds instead.
    answer = 3;                          /* below version 3 fail is not offered */
    dos_test_version(2);
    dos_test_critical(DOS_FN_VERSION, 0);
    EXPECT_EQ(dos_call(DOS_AX(DOS_FN_VERSION, 0)).carry, 0);
}
