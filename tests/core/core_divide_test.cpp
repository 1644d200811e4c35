// The conversion step's arithmetic: the weights of one output sample and
// the multiply-and-shift divisions, checked against C's own division over
// every value the conversion can produce.
#include <gtest/gtest.h>

#include <algorithm>

#include "core/step.h"

using namespace wvecore;

namespace {

// The steps of the accepted rates (rate >> 3): 44100, 22050, 11025, 22000, 11000 Hz.
const int32_t kSteps[] = {5512, 2756, 1378, 2750, 1375};

class StepTest : public ::testing::TestWithParam<int32_t> {};

// stepWeights against the division it replaces, for every weight d the
// previous output sample can leave (0..999); the weights of one output
// sample add up to the step, which bounds every weighted sum: |sum| is at
// most 128 con for 8-bit and 32768 con for 16-bit samples.
TEST_P(StepTest, WeightsMatchTheDivisionAndAddUpToTheStep)
{
    const int32_t con = GetParam(), z = con / 1000, r = con % 1000;

    for (int32_t d0 = 0; d0 < 1000; d0++) {
        int32_t w0 = 1000 - d0;
        int32_t want = con - w0;
        int32_t wantX = want / 1000;
        want -= 1000 * wantX;

        int32_t d = d0;
        int32_t x = stepWeights(d, z, r);
        ASSERT_EQ(x, wantX) << "d " << d0;
        ASSERT_EQ(d, want) << "d " << d0;
        ASSERT_TRUE(d >= 0 && d <= 999);
        ASSERT_EQ(w0 + 1000 * x + d, con);
    }
}

// The scale's quotient indexes a table of 4097 entries: the offset 2048
// keeps it at 0 .. 4096.
const int32_t kOff = 2048;

// Checks the scale of every n in -lim .. lim against want(n), C's own
// division truncating toward zero. The n are walked quotient by quotient:
// those whose quotient by dv is q form one run, and want is monotonic, so
// want at both ends of a run being q makes it q on the whole run; every n
// goes through exactDiv.
template <class Want>
void checkScale(int32_t dv, int32_t lim, Want want)
{
    const ExactDiv v = makeDiv((uint32_t)dv, (uint32_t)lim, (uint32_t)kOff);

    ASSERT_NE(v.m, 0u);
    int32_t n = -lim;
    for (int32_t q = -lim / dv; q <= lim / dv; q++) {
        int32_t hi = q < 0 ? q * dv : q * dv + dv - 1;
        if (q == 0)
            hi = dv - 1;
        hi = std::min(hi, lim);
        ASSERT_EQ(want(n), q) << n;
        ASSERT_EQ(want(hi), q) << hi;
        for (; n <= hi; n++)
            if ((int32_t)exactDiv(n, v) != q + kOff)
                FAIL() << n << " / " << dv << ": " << (int32_t)exactDiv(n, v) - kOff;
    }
    ASSERT_EQ(n, lim + 1);
    EXPECT_LE(exactDiv(lim, v), 2u * kOff);
}

// 8-bit input: (sum * 16) / con with |sum * 16| <= 2048 con.
TEST_P(StepTest, EightBitScaleIsExactOverItsWholeRange)
{
    const int32_t con = GetParam();
    checkScale(con, 2048 * con, [con](int32_t n) { return n / con; });
}

// 16-bit input: (sum / 16) / con with |sum| <= 32768 con, as one division
// by 16 con.
TEST_P(StepTest, SixteenBitScaleIsExactOverItsWholeRange)
{
    const int32_t con = GetParam();
    checkScale(16 * con, 32768 * con, [con](int32_t n) { return (n / 16) / con; });
}

INSTANTIATE_TEST_SUITE_P(Rates, StepTest, ::testing::ValuesIn(kSteps));

// The multiplier fits 32 bits, and the bound is what makes it exact: the
// same divisor over a range far beyond it fails somewhere.
TEST(ExactDivTest, TheBoundMatters)
{
    const ExactDiv v = makeDiv(7, 100, 15);

    EXPECT_LE(v.m, 0xFFFFFFFFu);
    for (int32_t n = -100; n <= 100; n++)
        ASSERT_EQ((int32_t)exactDiv(n, v) - 15, n / 7) << n;
    bool wrong = false;
    for (int32_t n = 0; n < 1 << 24 && !wrong; n++)
        wrong = (int32_t)exactDiv(n, v) - 15 != n / 7;
    EXPECT_TRUE(wrong);
}

} // namespace
