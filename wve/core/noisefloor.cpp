#include "noisefloor.h"

#include <algorithm>
#include <cmath>

namespace wvecore {

TelephoneBand::TelephoneBand(double rate)
{
    /* Bilinear-transform sections: the two high-pass
       sections of a fourth-order Butterworth filter, then the low-pass. */
    auto section = [rate](double hz, double q, bool high) {
        const double w = 2 * M_PI * hz / rate, c = std::cos(w), alpha = std::sin(w) / (2 * q);
        const double a0 = 1 + alpha, side = high ? (1 + c) / 2 : (1 - c) / 2;
        Section s;
        s.b0 = side / a0;
        s.b1 = (high ? -2 : 2) * side / a0;
        s.b2 = s.b0;
        s.a1 = -2 * c / a0;
        s.a2 = (1 - alpha) / a0;
        return s;
    };
    sec[0] = section(kLowHz, 1 / (2 * std::cos(M_PI / 8)), true);
    sec[1] = section(kLowHz, 1 / (2 * std::cos(3 * M_PI / 8)), true);
    if (kHighHz < 0.45 * rate)
        sec[2] = section(kHighHz, 1 / std::sqrt(2.0), false);
}

/* Each section in its steady state for a constant input x0. */
void TelephoneBand::start(double x0)
{
    double u = x0;
    for (Section &s : sec) {
        const double v = u * (s.b0 + s.b1 + s.b2) / (1 + s.a1 + s.a2);
        s.s1 = v - s.b0 * u;
        s.s2 = s.b2 * u - s.a2 * v;
        u = v;
    }
    begun = true;
}

void TelephoneBand::run(const float *x, size_t n, float *y)
{
    if (n && !begun)
        start(x[0]);
    for (size_t i = 0; i < n; i++)
        y[i] = (float)step(x[i]);
}

NoiseFloor::NoiseFloor(double rate)
    : len(std::max<uint64_t>(1, (uint64_t)std::lround(kStretch * rate))),
      count((size_t)((kTopDb - kBottomDb) * kPerDb) + 1, 0)
{
}

/* The stretch fed so far into its level's count. */
void NoiseFloor::close()
{
    const double ms = energy / (double)at;
    int b = 0;
    if (ms > 0) {
        const double db = 10 * std::log10(ms);
        b = (int)std::floor((db - kBottomDb) * kPerDb);
        b = std::min(std::max(b, 0), (int)count.size() - 1);
    }
    count[(size_t)b]++;
    stretches++;
    energy = 0;
    at = 0;
}

void NoiseFloor::feed(const float *x, size_t n)
{
    for (size_t i = 0; i < n; i++)
        add(x[i]);
}

double NoiseFloor::finish()
{
    /* A last part stretch counts only when it is all there is. */
    if (stretches == 0 && at > 0)
        close();
    if (stretches == 0)
        return kBottomDb;
    const uint64_t rank = std::max<uint64_t>(1, (uint64_t)std::ceil(kShare * (double)stretches));
    uint64_t seen = 0;
    size_t b = 0;
    for (; b + 1 < count.size(); b++)
        if ((seen += count[b]) >= rank)
            break;
    /* The bottom bin holds everything below the bottom; the others, their
       middle. */
    return b == 0 ? kBottomDb : kBottomDb + ((double)b + 0.5) / kPerDb;
}

}  // namespace wvecore
