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

private:
    double b0 = 1, b1 = 0, b2 = 0, a1 = 0, a2 = 0;
    double s1 = 0, s2 = 0;
};

}  // namespace wvecore

#endif
