/*
 * Runs a two-pole recursive filter whose state carries over between run calls, so splitting a
 * stream into blocks does not change its output.
 */
#include "highpass.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace wvecore {

bool HighPass::start(double hz, double rate)
{
    // Written negated so that a NaN hz or rate also fails, leaving the filter unchanged.
    if (!(hz > 0 && hz < rate / 2))
        return false;
    const double w = 2 * M_PI * hz / rate, c = std::cos(w), alpha = std::sin(w) / std::sqrt(2.0);
    const double a0 = 1 + alpha;
    b0 = (1 + c) / 2 / a0;
    b1 = -(1 + c) / a0;
    b2 = b0;
    a1 = -2 * c / a0;
    a2 = (1 - alpha) / a0;
    s1 = s2 = 0;
    return true;
}

void HighPass::run(float *x, size_t n)
{
    for (size_t i = 0; i < n; i++) {   /* transposed direct form II */
        const double in = x[i], out = b0 * in + s1;
        s1 = b1 * in - a1 * out + s2;
        s2 = b2 * in - a2 * out;
        x[i] = (float)out;
    }
}

void HighPass::settle(double x)
{
    /* A constant in, 0 out: s1 = -b0 x (so out = 0), s2 = b2 x. */
    s1 = -b0 * x;
    // This state repeats because b0 + b1 + b2 = 0: the next s1 is (b1 + b2) x = -b0 x.
    s2 = b2 * x;
}

double DcBlocker::startOf(const float *x, size_t n)
{
    if (n == 0)
        return 0;
    std::vector<float> v(x, x + n);
    std::sort(v.begin(), v.end());
    // An even count averages the middle two: 1, 2, 4, 9 gives 3.
    return n % 2 ? v[n / 2] : ((double)v[n / 2 - 1] + v[n / 2]) / 2;
}

DcBlocker::DcBlocker(double rate, double from)
{
    // Must precede settle, which needs the coefficients and whose state start would zero.
    hp.start(kHz, rate);
    hp.settle(from);
}

void DcBlocker::run(float *x, size_t n) { hp.run(x, n); }

}  // namespace wvecore
