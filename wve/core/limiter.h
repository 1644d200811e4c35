/* The true-peak limiter: holds the signal's peaks, between the samples
   too (found 4x oversampled), at or below a ceiling. The gain looks ahead:
   it falls in a straight ramp over the look-ahead before a peak and comes
   back smoothly after it, so it never steps; a sample it still leaves
   above the ceiling is held at the ceiling. The output is the input
   delayed by delay() samples; finish gives the rest, so as many samples
   come out as went in. */
#ifndef WVECORE_LIMITER_H
#define WVECORE_LIMITER_H

#include <cstddef>
#include <cstdint>
#include <vector>

namespace wvecore {

class Limiter {
public:
    /* ceiling of full scale (linear), look-ahead and release in seconds. */
    Limiter(double rate, double ceiling, double lookahead = 0.005, double release = 0.08);

    /* The gain applied to n samples: out needs room for n. Returns the
       samples given out (fewer than n while the look-ahead fills). */
    size_t feed(const float *in, size_t n, float *out);
    /* The samples still held: out needs room for delay(). */
    size_t finish(float *out);

    size_t delay() const { return kSide + look; }
    /* Samples whose gain was more than 0.01 dB below 1 or that were held
       at the ceiling. */
    uint64_t touched() const { return touchedCount; }

    /* Taps each side of an interpolated point. */
    static constexpr int kSide = 12;

private:
    bool step(float x, float &out);
    float at(uint64_t i) const { return xs[(size_t)(i & mask)]; }

    double ceiling, target, rel;
    size_t look;
    uint64_t mask, in = 0, out = 0, inputs = 0;
    std::vector<float> xs;        /* the last samples, by index & mask */
    std::vector<double> hold;     /* the last look held gains */
    double lastPeak = 0, held = 1, sum;
    float taps[3][2 * kSide];
    uint64_t touchedCount = 0;
    std::vector<std::pair<uint64_t, double>> mins;   /* the sliding minimum of req */
    size_t minHead = 0;
};

}  // namespace wvecore

#endif
