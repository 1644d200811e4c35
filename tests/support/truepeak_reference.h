/* The true peak of a sound at 8000 Hz as the tests judge it: an ideal
   reconstruction approached by 32x oversampling with a windowed sinc of
   64 taps a phase (Kaiser window, beta 9), written out point by point
   here, apart from the code it judges. The samples before the first and
   after the last count as zeros; the points are those from the first
   sample to the last. */
#ifndef TRUEPEAK_REFERENCE_H
#define TRUEPEAK_REFERENCE_H

#include <algorithm>
#include <cmath>
#include <vector>

namespace reference {

constexpr int kUp = 32, kTaps = 64;

inline double truePeak(const std::vector<float> &v)
{
    /* w[f][j]: the weight of sample i - 31 + j for the point i + f / 32. */
    static const std::vector<std::vector<double>> w = [] {
        std::vector<std::vector<double>> t(kUp, std::vector<double>(kTaps));
        const double beta = 9, half = kTaps / 2;
        for (int f = 0; f < kUp; f++) {
            double sum = 0;
            for (int j = 0; j < kTaps; j++) {
                const double d = (kTaps / 2 - 1 - j) + (double)f / kUp;   /* from the sample to the point */
                const double r = std::min(1.0, std::fabs(d) / half);
                const double win = std::cyl_bessel_i(0.0, beta * std::sqrt(1 - r * r)) / std::cyl_bessel_i(0.0, beta);
                t[f][j] = (d == 0 ? 1 : std::sin(M_PI * d) / (M_PI * d)) * win;
                sum += t[f][j];
            }
            for (double &x : t[f])
                x /= sum;
        }
        return t;
    }();
    const long n = (long)v.size();
    double top = 0;
    for (long i = 0; i < n; i++)
        for (int f = 0; f < (i + 1 < n ? kUp : 1); f++) {
            double y = 0;
            for (int j = 0; j < kTaps; j++) {
                const long k = i - (kTaps / 2 - 1) + j;
                if (k >= 0 && k < n)
                    y += w[(size_t)f][(size_t)j] * v[(size_t)k];
            }
            top = std::max(top, std::fabs(y));
        }
    return top;
}

inline double truePeakDb(const std::vector<float> &v) { return 20 * std::log10(truePeak(v)); }

}  // namespace reference

#endif
