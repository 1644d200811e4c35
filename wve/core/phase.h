/* The phase table of a conversion step: the weights of the output samples
   over one period, for the vector kernels.

   The weight d carried from one output sample to the next moves by
   r = con - 1000 z each time, modulo 1000, so it comes back to where it
   started after 1000 / gcd(r, 1000) output samples: 125, 250 and 500 for
   44100, 22050 and 11025 Hz, 4 and 8 for 22000 and 11000 Hz. Starting
   from d = 0, output sample k begins at input sample
   pos(k) = floor(k con / 1000) and leaves d(k) = k con mod 1000; its
   weights are 1000 - d(k), 1000 for each whole sample and d(k + 1), over
   a window of z + 2 samples (the last of weight 0 when only z - 1 whole
   samples fit). The table holds, for every phase k of the period, pos(k)
   and the window's weights, so that an output sample is one multiply-add
   of a window of samples by a row of weights. */
#ifndef WVE_CORE_PHASE_H
#define WVE_CORE_PHASE_H

#include <cstdint>

#define PHASE_MAX 504   /* table rows: the longest period, 500, made a multiple of 8 */
#define PHASE_WIN 8     /* the widest window: z + 2 samples for z <= 6 */

struct PhaseTable {
    int32_t con, z;
    int32_t len;    /* phases in the table, a whole number of periods and at least 8; 0: no table */
    int32_t adv;    /* input samples that len output samples move on */
    int32_t win;    /* samples in a row: 4 for z <= 2, else 8 */
    /* pos of each phase; rows len .. len + 7 repeat rows 0 .. 7, adv
       samples on, so that a group of up to 8 rows never wraps */
    int32_t pos[PHASE_MAX + 8];
    /* the phase whose first weight is 1000 - d, for every carried d;
       -1 for a d that the sequence from 0 never reaches */
    int16_t phaseOf[1000];
    /* win weights a row, rows one behind the other, 0 past the window;
       room for rows of PHASE_WIN */
    alignas(32) int16_t w[(PHASE_MAX + 8) * PHASE_WIN];
};

/* Fills t for the step con (1000 <= con < 7000); leaves t.len 0 when the
   period does not fit the table. */
void makePhaseTable(PhaseTable &t, int32_t con);

/* The number of output samples, from the carried weight d, whose window of
   span samples lies within n input samples: the k with
   pos(k) + span <= n, pos(k) = floor((k con + d) / 1000). */
static inline int64_t phaseOutputs(int64_t n, int32_t span, int32_t d, int32_t con)
{
    const int64_t lim = n - span + 1;   /* pos(k) < lim */

    return lim <= 0 ? 0 : (1000 * lim - d + con - 1) / con;
}

/* The groups of g output samples, from the carried weight d, that a vector
   kernel makes from n input samples with whole rows of t.win samples; 0
   when there is no table or d is not on it. */
static inline int64_t phaseGroups(const PhaseTable &t, int64_t n, int32_t d, int32_t g)
{
    return t.len && t.phaseOf[d] >= 0 ? phaseOutputs(n, t.win, d, t.con) / g : 0;
}

/* Moves p and d on over k output samples of the step con. */
static inline void phaseSkip(const uint8_t *&p, int32_t &d, int64_t k, int32_t con, unsigned bs)
{
    const int64_t at = k * con + d;

    p += at / 1000 * bs;
    d = (int32_t)(at % 1000);
}

#endif
