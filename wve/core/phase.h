/* The phase rows of a conversion step, for the vector kernels.

   The weight d carried from one output sample to the next moves on by
   r = con - 1000 z each time, modulo 1000, so it comes back to where it
   started after 1000 / gcd(r, 1000) output samples: 125, 250 and 500 for
   44100, 22050 and 11025 Hz, 4 and 8 for 22000 and 11000 Hz. From d = 0,
   output sample k begins at input sample pos(k) = floor(k con / 1000) and
   leaves d(k) = k con mod 1000; its weights are 1000 - d(k), 1000 for each
   whole sample and d(k + 1), over a window of z + 2 samples (the last of
   weight 0 when only z - 1 whole samples fit). A row holds pos(k) and the
   window's weights, so that an output sample is one multiply-add of a
   window of samples by its row of weights. */
#ifndef WVECORE_PHASE_H
#define WVECORE_PHASE_H

#include <cstdint>

#include "kernel.h"

namespace wvecore {

constexpr int32_t phaseGcd(int32_t a, int32_t b)
{
    return b ? phaseGcd(b, a % b) : a;
}

/* The rows of the step CON (1000 <= CON, z + 2 <= 8),
   filled when the program is compiled. */
template <int32_t CON>
struct PhaseRows {
    static constexpr int32_t z = CON / 1000, r = CON % 1000;
    static constexpr int32_t g = phaseGcd(r, 1000), period = 1000 / g;
    /* rows in one turn: whole periods, at least 8, so that a group of up
       to 8 rows wraps at most once */
    static constexpr int32_t len = period * ((8 + period - 1) / period);
    static constexpr int32_t adv = (int32_t)((int64_t)len * CON / 1000);   /* samples a turn moves on */
    static constexpr int32_t win = z <= 2 ? 4 : 8;                      /* samples in a row */
    static_assert(z >= 1 && z + 2 <= 8, "a window holds at most 8 samples");

    /* pos of each row; rows len .. len + 7 repeat rows 0 .. 7 a turn on,
       so that a group of rows never wraps inside */
    int32_t pos[len + 8];
    /* win weights a row, 0 past the window */
    alignas(32) int16_t w[(len + 8) * win];

    constexpr PhaseRows() : pos(), w()
    {
        for (int32_t k = 0; k < len + 8; k++) {
            const int64_t at = (int64_t)k * CON;
            const int32_t x1 = (int32_t)((at + CON) / 1000 - at / 1000);   /* whole samples + 1 */

            pos[k] = (int32_t)(at / 1000);
            w[k * win] = (int16_t)(1000 - at % 1000);
            for (int32_t j = 1; j < x1; j++)
                w[k * win + j] = 1000;
            w[k * win + x1] = (int16_t)((at + CON) % 1000);
        }
    }

    /* The row whose first weight is 1000 - d, or -1 for a d that the
       sequence from 0 never reaches: k r = d modulo 1000. */
    static int32_t row(int32_t d)
    {
        constexpr int32_t inv = inverse();
        return d % g ? -1 : (int32_t)((int64_t)(d / g) * inv % period);
    }

private:
    /* (r / g)^-1 modulo the period */
    static constexpr int32_t inverse()
    {
        for (int32_t i = 0; i < period; i++)
            if ((int64_t)i * (r / g) % period == 1 % period)
                return i;
        return 0;
    }
};

template <int32_t CON>
inline constexpr PhaseRows<CON> phaseRows{};

/* The number of output samples, from the carried weight d, whose window of
   span samples lies within n input samples: the k with
   pos(k) + span <= n, where pos(k) = floor((k con + d) / 1000). */
static inline int64_t phaseOutputs(int64_t n, int32_t span, int32_t d, int32_t con)
{
    const int64_t lim = n - span + 1;   /* pos(k) < lim */

    return lim <= 0 ? 0 : (1000 * lim - d + con - 1) / con;
}

/* A vector kernel's place on the rows of the step CON for BS-byte
   samples: the row of its next output sample, and the address of row 0 of
   the current turn, where a row's window is at0 + pos * BS (kept as a
   number, since it lies before the input). */
template <unsigned BS, int32_t CON>
struct PhaseCursor {
    static constexpr const PhaseRows<CON> &t = phaseRows<CON>;
    const int32_t *pos;
    const int16_t *w;
    uintptr_t at0;

    /* The cursor for the input at p with the carried weight d, which must
       be on the rows (groups() is 0 otherwise). */
    PhaseCursor(const uint8_t *p, int32_t d)
        : pos(t.pos + t.row(d)), w(t.w + (pos - t.pos) * t.win), at0((uintptr_t)p - (uintptr_t)(*pos * BS))
    {
    }

    /* The groups of g output samples, from the carried weight d, whose
       windows of t.win samples lie within p .. pE; 0 when d is not on the
       rows. */
    static int64_t groups(const uint8_t *p, const uint8_t *pE, int32_t d, int32_t g)
    {
        return t.row(d) < 0 ? 0 : phaseOutputs((pE - p) / BS, t.win, d, CON) / g;
    }

    /* The window of row j from here. */
    const uint8_t *at(int j) const { return (const uint8_t *)(at0 + (uint32_t)pos[j] * (uintptr_t)BS); }

    /* Moves on by g rows (g <= 8), into the next turn at its end. */
    void next(int g)
    {
        pos += g;
        w += g * t.win;
        if (pos >= t.pos + t.len) {
            pos -= t.len;
            w -= t.len * t.win;
            at0 += (uintptr_t)(t.adv * BS);
        }
    }
};

/* The end of a vector kernel's call: p and d moved on over the made
   output samples of its loop, and the rest made by the scalar kernel. */
static inline uint8_t *phaseRest(const uint8_t *&p, const uint8_t *pE, uint8_t *q, int32_t &d,
                                 int64_t made, const Step &st)
{
    const int64_t at = made * st.con + d;

    p += at / 1000 * st.bytes;
    d = (int32_t)(at % 1000);
    return scalarKernel(st)(p, pE, q, d, st);
}

/* K<bytes, con>::kernel for st: one for each accepted rate's step, nullptr
   for another step. */
template <template <unsigned, int32_t> class K>
BlockKernel phaseKernel(const Step &st)
{
    const bool b8 = st.bytes == 1;

    switch (st.con) {
    case 5512:   /* 44100 Hz */
        return b8 ? K<1, 5512>::kernel : K<2, 5512>::kernel;
    case 2756:   /* 22050 Hz */
        return b8 ? K<1, 2756>::kernel : K<2, 2756>::kernel;
    case 1378:   /* 11025 Hz */
        return b8 ? K<1, 1378>::kernel : K<2, 1378>::kernel;
    case 2750:   /* 22000 Hz */
        return b8 ? K<1, 2750>::kernel : K<2, 2750>::kernel;
    case 1375:   /* 11000 Hz */
        return b8 ? K<1, 1375>::kernel : K<2, 1375>::kernel;
    default:
        return nullptr;
    }
}

}  // namespace wvecore

#endif
