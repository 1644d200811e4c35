/* The scalar block kernel: the conversion step sample by sample. */
#include "alaw.h"
#include "kernel.h"

namespace wvecore {

namespace {

/* Sample k from p: 8-bit samples as their unsigned byte (the conversion
   takes off 128 for each of them, all at once), 16-bit ones signed,
   little-endian. */
template <unsigned BS>
inline int32_t at(const uint8_t *p, int32_t k)
{
    if (BS == 1)
        return p[k];
    return (int16_t)(uint16_t)(p[2 * k] | p[2 * k + 1] << 8);
}

/* Z is the step's whole samples when known at compile time (0: st.z).

   Each output sample weighs 1000 - d on p[0], 1000 on p[1] .. p[x] and the
   new d on p[x + 1], x being z - 1 or z (stepWeights). Rather than a loop
   of x turns, which ends one turn earlier or later from one sample to the
   next, the sum always takes p[1] .. p[z - 1] and then weighs p[z] and
   p[z + 1] with 1000 and d, or with d and 0: the same terms in a fixed
   number of steps. p[z + 1] lies before pE whenever an output sample is
   made, so reading it is in bounds even when its weight is 0.

   The weights add up to con, so |val| is at most 128 con for 8-bit and
   32768 con for 16-bit samples; the scale's quotient is then within
   -2048 .. 2048. */
template <unsigned BS, int Z>
uint8_t *convert(const uint8_t *&pp, const uint8_t *pE, uint8_t *q, int32_t &dd, const Step &st)
{
    const int32_t z = Z ? Z : st.z, r = st.r;
    const int32_t bias = BS == 1 ? 2048 * st.con : 0;   /* 128 con, times 16 */
    const ExactDiv div = st.div;
    const uint8_t *p = pp;
    int32_t d = dd;

    while (pE - p > (z + 1) * (int32_t)BS) {   /* p to p + z + 1 lie before pE */
        int32_t val = (1000 - d) * at<BS>(p, 0);
        int32_t x = stepWeights(d, z, r);
        int32_t whole = 0;
        for (int32_t k = 1; k < z; k++)
            whole += at<BS>(p, k);
        const bool full = x == z;
        val += 1000 * whole + (full ? 1000 : d) * at<BS>(p, z) + (full ? d : 0) * at<BS>(p, z + 1);
        p += (x + 1) * (int32_t)BS;
        /* 8-bit: (val * 16) / con; 16-bit: (val / 16) / con, as one
           division by 16 con. */
        *q++ = alawTable[exactDiv(BS == 1 ? val * 16 - bias : val, div)];
    }
    pp = p;
    dd = d;
    return q;
}

template <unsigned BS>
BlockKernel forStep(int32_t z)
{
    switch (z) {   /* the accepted rates' steps */
    case 5:
        return convert<BS, 5>;
    case 2:
        return convert<BS, 2>;
    case 1:
        return convert<BS, 1>;
    default:
        return convert<BS, 0>;
    }
}

}  // namespace

BlockKernel scalarKernel(const Step &st)
{
    return st.bytes == 1 ? forStep<1>(st.z) : forStep<2>(st.z);
}

}  // namespace wvecore
