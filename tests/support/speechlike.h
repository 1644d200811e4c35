/* A signal with speech's gait, made here so that the tests of levels
   need no recording: voiced syllables (a 100 to 140 Hz pitch and its
   harmonics up to 3.4 kHz under two formant peaks), 120 to 280 ms each,
   with short gaps between them and longer ones between words, all digital
   silence. Starts with a syllable and ends with one; the same seed gives
   the same samples. */
#ifndef SPEECHLIKE_H
#define SPEECHLIKE_H

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace speechlike {

inline std::vector<float> make(double rate, double seconds, double peak = 0.5, uint32_t seed = 1)
{
    uint32_t s = seed * 2654435761u + 1;
    auto rnd = [&s] {   /* 0 .. 1 */
        s = s * 1664525u + 1013904223u;
        return (double)(s >> 8) / 16777216.0;
    };
    std::vector<float> v;
    const size_t n = (size_t)(seconds * rate);
    int syllable = 0;
    double phase = 0;
    while (v.size() < n) {
        const size_t len = (size_t)((0.12 + 0.16 * rnd()) * rate);
        const double f0 = 100 + 40 * rnd(), f1 = 400 + 500 * rnd(), f2 = 1200 + 1200 * rnd();
        const double amp = 0.5 + 0.5 * rnd();
        for (size_t i = 0; i < len && v.size() < n; i++) {
            const double t = (double)i / rate, left = (double)(len - i) / rate;
            const double env = std::min({1.0, t / 0.015, left / 0.04}) * amp;
            const double f = f0 * (1 + 0.05 * std::sin(2 * M_PI * 3 * t));
            phase += 2 * M_PI * f / rate;
            double x = 0;
            for (int h = 1; h * f0 < 3400 && h * f0 < rate / 2; h++) {
                const double fh = h * f0;
                const double g = 1 / (1 + std::pow((fh - f1) / 150, 2)) + 0.5 / (1 + std::pow((fh - f2) / 200, 2)) +
                                 0.05 / h;
                x += g * std::sin(h * phase);
            }
            v.push_back((float)(x * env));
        }
        syllable++;
        const double gap = syllable % 3 ? 0.03 + 0.09 * rnd() : 0.15 + 0.25 * rnd();
        if (v.size() + (size_t)(gap * rate) + (size_t)(0.12 * rate) >= n)
            break;   /* ends with a syllable */
        v.insert(v.end(), (size_t)(gap * rate), 0.0f);
    }
    double top = 0;
    for (float x : v)
        top = std::max(top, (double)std::fabs(x));
    for (float &x : v)
        x = (float)(x * peak / top);
    return v;
}

/* Gaussian white noise of unit variance, n samples, from a generator of
   its own seeded by seed (the same noise for the same seed everywhere). */
inline std::vector<float> white(size_t n, uint32_t seed)
{
    uint64_t s = seed * 0x9E3779B97F4A7C15ull + 7;
    auto uni = [&s] {
        s = s * 6364136223846793005ull + 1442695040888963407ull;
        return ((double)(s >> 11) + 0.5) / 9007199254740992.0;
    };
    std::vector<float> v(n);
    for (size_t i = 0; i < n; i++)
        v[i] = (float)(std::sqrt(-2 * std::log(uni())) * std::cos(2 * M_PI * uni()));
    return v;
}

}  // namespace speechlike

#endif
