/* The meter: the figures of a stream of samples on a scale where full
   scale is 1. The active speech level follows ITU-T P.56, method B: an
   envelope of two first-order smoothers (30 ms), activity counted against
   thresholds 6.02 dB apart with a 0.2 s hang-over, and the threshold found
   whose active level lies 15.9 dB above it. Fed in blocks, so a stream of
   any length is measured in constant memory. */
#ifndef WVECORE_METER_H
#define WVECORE_METER_H

#include <cstddef>
#include <cstdint>
#include <vector>

#include "noisefloor.h"

namespace wvecore {

struct Levels {
    uint64_t samples = 0;
    bool active = false;          /* false: digital silence, no level */
    double activeDb = 0;          /* active speech level, dB of full scale */
    double activity = 0;          /* share of the time counted active, 0 .. 1 */
    double rmsDb = 0, peakDb = 0; /* long-term RMS and sample peak; valid when energy is */
    bool energy = false;          /* some sample is not zero */
    double dc = 0;                /* mean of the samples, of full scale */
    uint64_t clipped = 0;         /* samples the A-law step clips (clip.h) */
    /* The noise floor of the telephone band (noisefloor.h), dB of full
       scale, and the active level's distance above it (valid when active). */
    double noiseDb = 0, snrDb = 0;
    /* The first and the last sample of the speech (valid when active), and
       the silence around them: where the envelope of the telephone band
       reaches the ends' level, kEndsAboveNoiseDb above the noise floor, but
       never below the active level less kEndsBelowDb nor below
       kEndsFloorDb. The envelope for these is a first-order smoother alone,
       run forward for the first and backward from the end for the last, so
       that neither counts a smoother's slow rise or decay as sound. A level
       the envelope reaches only within the first 5 ms and leaves within
       the first 80 ms, such as a resampler's ringing at the start, does
       not mark the first. */
    uint64_t first = 0, last = 0;
    uint64_t lead = 0, trail = 0;
    /* Something of the telephone band reaches the ends' level: the stream
       holds sound above its noise floor. Not so for digital silence, a
       constant, steady noise or a steady tone (then first and last span
       the whole stream). */
    bool speech = false;
};

class Meter {
public:
    /* rate in samples per second. */
    explicit Meter(double rate = 8000);

    void feed(const float *x, size_t n);
    /* The figures of everything fed. */
    Levels finish();

    /* How far above the noise floor the speech's ends are looked for:
       above the envelope's own ripple in steady noise. */
    static constexpr double kEndsAboveNoiseDb = 9;
    /* How far below the active level they are looked for at most, and
       the lowest level they are looked for at. A .WVE file's idle byte
       decodes to +16 of 32768 (-66.2 dB, A-law having no zero); the band
       takes that constant out, so the floor may lie below it, and must
       for quiet speech: the envelope of a quiet syllable of speech at
       -60 dB stays near -66 dB. */
    static constexpr double kEndsBelowDb = 30;
    static constexpr double kEndsFloorDb = -75;
    /* The hang-over counted active after each stretch of sound, seconds. */
    static constexpr double kHangSeconds = 0.2;

    /* The level bins of the ends' envelope: bin(v) = floor(16 log2 v) + 576
       within 0 .. 639 for v > 0, and where bin b begins. */
    static int bin(double v);
    static double edge(int b);

private:
    static constexpr int kThresholds = 16;   /* 2^-15 .. 2^0 */
    static constexpr int kBinsPerOctave = 16, kOctaves = 40;
    static constexpr int kBins = kBinsPerOctave * kOctaves;   /* 2^-36 .. 2^4 */

    template <bool Early>
    void run(const float *x, size_t n);
    void backward(size_t len, size_t upto);
    void backwardTwice(size_t lenB, size_t uptoB);
    void drop(size_t upto);

    double g, p = 0, q = 0;
    double ge, e = 0;   /* the ends' smoother and its envelope of the band */
    TelephoneBand band;
    NoiseFloor noise;
    uint64_t hang, early, shortest, n = 0;
    double energy = 0, sum = 0, peak = 0;
    uint64_t clipped = 0;
    double thr[kThresholds];
    uint64_t act[kThresholds];        /* hang-over samples counted, then all active ones */
    uint64_t gapFrom[kThresholds];    /* where the gap below each began (kNone: none yet) */
    uint64_t reached[kThresholds + 1];/* samples by how many thresholds they reach */
    int reach = 0;
    /* firstAt[b]: the first sample whose forward envelope of the band
       reaches bin b; lastAt[b]: the last whose backward envelope does. */
    double nextUp = 0;   /* where the next bin up begins */
    int binMax = -1;
    std::vector<uint64_t> firstAt, lastAt;
    std::vector<uint64_t> later;   /* the lastAt of backwardTwice's second run */
    std::vector<float> mag;   /* |band| not yet run backward (magLen of them), from sample magStart */
    size_t magLen = 0;
    uint64_t magStart = 0;
    size_t block;
};

}  // namespace wvecore

#endif
