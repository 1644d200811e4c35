/* The true-peak limiter: holds the signal's peaks, between the samples
   too (found as truepeak.h finds them), at or below a ceiling once the
   A-law step has rounded them: it aims below the ceiling by the largest
   error of that step in the ceiling's segment (half a step of it: 32 of
   2048 in the top segment, 0.19 dB at -3 dBFS, 0.15 dB at -1 dBFS) and by
   what its detector may miss. The gain looks ahead: it falls in a
   straight ramp over the look-ahead before a peak and comes back smoothly
   after it, so it never steps; a sample it still leaves above the aim is
   held at the aim. The output is the input delayed by delay() samples;
   finish gives the rest, so as many samples come out as went in. */
#ifndef WVECORE_LIMITER_H
#define WVECORE_LIMITER_H

#include <cstddef>
#include <cstdint>
#include <vector>

#include "truepeak.h"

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
    /* The aim for a ceiling (linear, full scale 1): below it by the A-law
       step's largest error in the ceiling's segment, then by the
       detector's margin. */
    static double aimFor(double ceiling);
    /* Samples whose gain was more than 0.01 dB below 1 or that were held
       at the aim. */
    uint64_t touched() const { return touchedCount; }

    /* Samples each side of a stretch that the detector reads. */
    static constexpr int kSide = truepeak::kSide;

private:
    bool step(float x, float &out);
    float at(uint64_t i) const { return xs[(size_t)(i & mask)]; }

    double target, rel;
    size_t look;
    uint64_t mask, in = 0, out = 0, inputs = 0;
    std::vector<float> xs;        /* the last samples, by index & mask, twice over, so that a window is contiguous */
    std::vector<double> hold;     /* the last look held gains */
    double lastPeak = 0, held = 1, sum;
    uint64_t touchedCount = 0;
    std::vector<std::pair<uint64_t, double>> mins;   /* the sliding minimum of req */
    size_t minHead = 0;
};

}  // namespace wvecore

#endif
