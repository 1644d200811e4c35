/* The true peak of a sound at 8000 Hz: the largest magnitude of its ideal
   reconstruction, between the samples too.

   BS.1770's 4x oversampling is far from ideal this close to the band
   edge: a 3.4 kHz tone sits at 0.85 of the Nyquist frequency, where a
   short 4x filter droops and a quarter-sample grid misses the crest by up
   to half a dB. The peak is found in two steps instead. A coarse pass
   looks at every stretch between two samples: its two samples and its
   middle, interpolated by the fine filter's half-sample phase. Only the
   stretches whose coarse peak, raised by what the coarse pass may miss
   (kCoarseSlack), could reach the largest peak found so far get the fine
   reconstruction: a windowed sinc of 64 taps a phase (Kaiser, beta 9) at
   32 points a sample. Speech has few such stretches, so the cost stays
   near that of the coarse pass; each block's stretch of the largest
   coarse peak is reconstructed first, which leaves fewer. The coarse pass
   itself passes over a group of stretches whose samples are too small
   for any of their coarse peaks to be looked at (the half-sample
   weights' magnitudes summed, 2.80, bound a coarse peak by the largest
   sample it reads). Both passes are
   plain float loops that the compiler runs on vectors, built for the
   plain instruction set and for AVX2 (chosen at run time); each point's
   sum is taken in the same order in both, so they give the same figures. */
#ifndef WVECORE_TRUEPEAK_H
#define WVECORE_TRUEPEAK_H

#include <cstddef>
#include <cstdint>
#include <vector>

namespace wvecore {

namespace truepeak {

/* Samples each side of a stretch that the filters read. */
constexpr int kSide = 32;
/* Points a sample of the fine reconstruction. */
constexpr int kPhases = 32;
/* What the coarse peak may fall short of a peak in its stretch, as a
   factor (3.3 dB). A sound band-limited to 4000 Hz with peak M curves no
   faster than (2 pi 4000)^2 M (Bernstein's inequality), so a point a
   quarter of a sample from its peak lies no lower than 1 - (pi / 4)^2 / 2
   = 0.69 times M, 3.2 dB below: the stretch that holds the peak is never
   passed over. The limiter asks the same of every stretch against its
   aim, where the bound holds for the peaks near the sound's own; on
   clipped white noise, the harshest sound tried, no stretch passed over
   came nearer than 0.47 dB to the level it was judged against. */
constexpr double kCoarseSlack = 1.4621771744567184;

/* The peak of the stretch from x[0] to x[1], its ends included; both read
   x[1 - kSide] .. x[kSide]. */
double fine(const float *x);
double coarse(const float *x);

/* The build of the passes' loops a meter runs: the plain one, which is
   the reference, or the widest this processor offers (AVX2), which gives
   the same figures. */
enum class Loops { kPlain, kWidest };

}  // namespace truepeak

/* The true peak of a stream fed in blocks of any size, in constant
   memory: the stretches between its samples, the samples before the first
   and after the last taken as zeros by the filters. */
class TruePeakMeter {
public:
    explicit TruePeakMeter(truepeak::Loops loops = truepeak::Loops::kWidest);
    void feed(const float *x, size_t n);
    /* The peak (linear, full scale 1) of everything fed; 0 for silence
       or nothing. No feed after it. */
    double finish();

private:
    void run(uint64_t upTo);

    std::vector<float> buf;    /* samples from index base on */
    std::vector<float> coarse; /* the coarse peaks of one run */
    int64_t base;
    uint64_t total = 0, next = 0;   /* samples fed; the next stretch to look at */
    double best = 0;
    truepeak::Loops loops;
};

}  // namespace wvecore

#endif
