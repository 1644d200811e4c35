/* A second-order high-pass (Butterworth: Q = 1/sqrt 2), which also
   removes a DC offset; filters a stream in place, block by block. */
#ifndef WVECORE_HIGHPASS_H
#define WVECORE_HIGHPASS_H

#include <cstddef>

namespace wvecore {

class HighPass {
public:
    /* False when hz is not between 0 and half the rate. */
    bool start(double hz, double rate);
    void run(float *x, size_t n);
    /* The state of a stream that has held the value x for ever: the
       output stays 0 while x goes on. */
    void settle(double x);

private:
    double b0 = 1, b1 = 0, b2 = 0, a1 = 0, a2 = 0;
    double s1 = 0, s2 = 0;
};

/* The DC removal of a prompt levelled: the high-pass at kHz, far below
   the band of speech (0.007 dB off 50 Hz, 0.0004 dB off 100 Hz), settled
   on the value the stream starts at, so that an offset present from the
   start makes no step and only what changes after it passes. */
class DcBlocker {
public:
    static constexpr double kHz = 10;
    /* How much of the stream's start gives the value it starts at. */
    static constexpr double kStartSeconds = 0.01;

    /* The value a stream starts at, from its first kStartSeconds: their
       median, which a resampler's ringing at the first samples or a click
       does not move. */
    static double startOf(const float *x, size_t n);

    DcBlocker(double rate, double from);
    void run(float *x, size_t n);

private:
    HighPass hp;
};

}  // namespace wvecore

#endif
