/* The conversion step: how one output sample weighs its input samples,
   and the exact divisions that scale a weighted sum to 12 bits.

   The step con is the input rate >> 3, in thousandths of an input sample;
   con = 1000 z + r with z whole samples and 0 <= r < 1000. */
#ifndef WVECORE_STEP_H
#define WVECORE_STEP_H

#include <cstdint>

namespace wvecore {

/* The weights of one output sample. d holds the weight (0..999) that the
   previous output sample left on its last input sample; that sample comes
   first here, with weight 1000 - d. Then come x whole samples of weight
   1000 and one more whose weight is the new d, which also starts the next
   output sample. This is d' = con - (1000 - d), x = d' / 1000,
   d = d' - 1000 x, with the division worked out: d' lies in
   con - 1000 .. con - 1, so x is z - 1 or z, as d + r carries past 1000
   or not. Returns x. */
static inline int32_t stepWeights(int32_t &d, int32_t z, int32_t r)
{
    int32_t t = d + r;

    if (t >= 1000) {   /* the same for every input: well predicted */
        d = t - 1000;
        return z;
    }
    d = t;
    return z - 1;
}

/* Division by an invariant divisor as one multiply and one shift: for
   every 0 <= n <= lim, ((uint64_t)n * m) >> s is n / dv.

   With m = ceil(2^s / dv) and e = m dv - 2^s (0 <= e < dv), write
   n = q dv + t, 0 <= t < dv; then n m / 2^s = q + (t + n e / 2^s) / dv.
   When lim e < 2^s the fraction stays below 1 and the floor is q. The
   smallest such s with m below 2^32 is taken, so n m fits 64 bits.

   The scale divides signed numbers, truncating toward zero as C does,
   and adds off, so that the result is never negative and can index a
   table: n / dv + off = (n + off dv + (dv - 1 when n < 0)) / dv, the
   dv - 1 turning the floor of a negative quotient into its ceiling. The
   numerator stays within 0 .. lim + off dv when off dv >= lim. */
struct ExactDiv {
    uint64_t m;
    unsigned s;
    uint32_t bias;    /* off dv */
    uint32_t round;   /* dv - 1 */
};

constexpr ExactDiv makeDiv(uint32_t dv, uint32_t lim, uint32_t off)
{
    ExactDiv v{0, 0, off * dv, dv - 1};   /* m 0: none found */
    const uint64_t top = (uint64_t)lim + off * (uint64_t)dv;

    for (unsigned s = 0; s < 64; s++) {
        uint64_t m = ((uint64_t(1) << s) + dv - 1) / dv;
        uint64_t e = m * dv - (uint64_t(1) << s);
        if (m <= 0xFFFFFFFFu && e * top < (uint64_t(1) << s)) {
            v.m = m;
            v.s = s;
            break;
        }
    }
    return v;
}

/* n / dv truncated toward zero, plus off, for every |n| <= lim. The
   rounding term is chosen without a branch on the sign, which follows
   the signal and would be mispredicted half the time. */
static inline uint32_t exactDiv(int32_t n, const ExactDiv &v)
{
    const uint32_t u = (uint32_t)n + v.bias + (v.round & (0u - (uint32_t)(n < 0)));

    return (uint32_t)(((uint64_t)u * v.m) >> v.s);
}

/* The scaled sum's offset: exactDiv's result is the 12-bit value plus
   this, 0 .. 4096, an index into alawTable. */
constexpr int32_t kScaleOff = 2048;

/* Most whole samples a step may hold; the carry-over between blocks is
   at most kMaxZ + 1 samples. */
constexpr int32_t kMaxZ = 8;

/* The step of one input: its rate's con = rate >> 3 split into z and r,
   the sample size (1: unsigned 8-bit, 2: signed 16-bit little-endian)
   and the division that scales a weighted sum. */
struct Step {
    int32_t con, z, r;
    unsigned bytes;
    ExactDiv div;
};

/* Sets st for input at rate with samples of bytes bytes; false when the
   rate's step has no whole sample or more than kMaxZ, or the size is
   neither 1 nor 2. */
bool makeStep(Step &st, uint32_t rate, unsigned bytes);

}  // namespace wvecore

#endif
