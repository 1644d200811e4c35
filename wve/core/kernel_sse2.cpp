/* The SSE2 block kernel: four output samples at a time from the phase
   table, each one multiply-add (pmaddwd) of a window of samples by its row
   of weights, the four reduced together, scaled by the exact multiply and
   shift and looked up in the A-law table. SSE2 is part of every x86-64
   processor, so the kernel needs no flags; elsewhere there is none, and
   the scalar kernel serves. */
#include "alaw.h"
#include "kernel.h"
#include "phase.h"

#if defined(__SSE2__) && defined(__x86_64__)
#include <emmintrin.h>

#include <cstring>

namespace wvecore {

namespace {

/* The window of W samples at p as eight 16-bit lanes: one window of 8, or
   the low half of two windows of 4 (the caller joins them). */
template <unsigned BS, int W>
inline __m128i window(const uint8_t *p)
{
    if (BS == 2)
        return W == 8 ? _mm_loadu_si128((const __m128i *)p) : _mm_loadl_epi64((const __m128i *)p);
    if (W == 8)
        return _mm_unpacklo_epi8(_mm_loadl_epi64((const __m128i *)p), _mm_setzero_si128());
    int32_t v;
    std::memcpy(&v, p, 4);
    return _mm_cvtsi32_si128(v);
}

/* Two windows of 4 in one register. */
template <unsigned BS>
inline __m128i pair(const uint8_t *a, const uint8_t *b)
{
    if (BS == 2)
        return _mm_unpacklo_epi64(window<2, 4>(a), window<2, 4>(b));
    return _mm_unpacklo_epi8(_mm_unpacklo_epi32(window<1, 4>(a), window<1, 4>(b)), _mm_setzero_si128());
}

/* The four sums of four pmaddwd results: lane j the sum of v[j]'s lanes. */
inline __m128i reduce4(__m128i a, __m128i b, __m128i c, __m128i d)
{
    const __m128i ab = _mm_add_epi32(_mm_unpacklo_epi32(a, b), _mm_unpackhi_epi32(a, b));
    const __m128i cd = _mm_add_epi32(_mm_unpacklo_epi32(c, d), _mm_unpackhi_epi32(c, d));

    return _mm_add_epi32(_mm_unpacklo_epi64(ab, cd), _mm_unpackhi_epi64(ab, cd));
}

/* Lanes 0 and 1 of a and lanes 0 and 1 of b, each the sum of its pair:
   the sums of two registers of two windows of 4. */
inline __m128i reduce2(__m128i a, __m128i b)
{
    const __m128 fa = _mm_castsi128_ps(a), fb = _mm_castsi128_ps(b);
    const __m128i even = _mm_castps_si128(_mm_shuffle_ps(fa, fb, _MM_SHUFFLE(2, 0, 2, 0)));
    const __m128i odd = _mm_castps_si128(_mm_shuffle_ps(fa, fb, _MM_SHUFFLE(3, 1, 3, 1)));

    return _mm_add_epi32(even, odd);
}

/* The output samples of the step CON four at a time, as far as whole
   windows reach; the scalar kernel makes the rest, and all of them when d
   is not on the rows. */
template <unsigned BS, int32_t CON>
uint8_t *run(const uint8_t *&pp, const uint8_t *pE, uint8_t *q, int32_t &dd, const Step &st)
{
    typedef PhaseCursor<BS, CON> Rows;
    constexpr int W = Rows::t.win;
    int64_t groups = Rows::groups(pp, pE, dd, 4);
    const int64_t made = 4 * groups;

    if (groups) {
        /* 8-bit samples come unsigned: 128 con, times 16, is taken off */
        const __m128i off8 = _mm_set1_epi32(2048 * CON);
        const __m128i bias = _mm_set1_epi32((int32_t)st.div.bias);
        const __m128i round = _mm_set1_epi32((int32_t)st.div.round);
        const __m128i m = _mm_set1_epi64x((int64_t)st.div.m);
        const __m128i s = _mm_cvtsi32_si128((int)st.div.s);
        const uint8_t *const alaw = alawTable.v;
        Rows rows(pp, dd);

        for (; groups; groups--, q += 4) {
            const __m128i *wv = (const __m128i *)rows.w;
            __m128i val;
            if (W == 8)
                val = reduce4(_mm_madd_epi16(window<BS, 8>(rows.at(0)), _mm_load_si128(wv)),
                              _mm_madd_epi16(window<BS, 8>(rows.at(1)), _mm_load_si128(wv + 1)),
                              _mm_madd_epi16(window<BS, 8>(rows.at(2)), _mm_load_si128(wv + 2)),
                              _mm_madd_epi16(window<BS, 8>(rows.at(3)), _mm_load_si128(wv + 3)));
            else
                val = reduce2(_mm_madd_epi16(pair<BS>(rows.at(0), rows.at(1)), _mm_loadu_si128(wv)),
                              _mm_madd_epi16(pair<BS>(rows.at(2), rows.at(3)), _mm_loadu_si128(wv + 1)));
            if (BS == 1)
                val = _mm_sub_epi32(_mm_slli_epi32(val, 4), off8);
            /* exactDiv on four lanes: the numerator made non-negative, then
               the 32 x 32 -> 64-bit multiply of the even and the odd lanes;
               each quotient, 0 .. 4096, in the low 16 bits of its lane */
            const __m128i u = _mm_add_epi32(_mm_add_epi32(val, bias), _mm_and_si128(round, _mm_srai_epi32(val, 31)));
            const __m128i lo = _mm_srl_epi64(_mm_mul_epu32(u, m), s);
            const __m128i hi = _mm_srl_epi64(_mm_mul_epu32(_mm_srli_epi64(u, 32), m), s);
            const __m128i k = _mm_or_si128(lo, _mm_slli_epi64(hi, 32));
            const uint64_t a = (uint64_t)_mm_cvtsi128_si64(_mm_packs_epi32(k, k));
            q[0] = alaw[a & 0xFFFF];
            q[1] = alaw[a >> 16 & 0xFFFF];
            q[2] = alaw[a >> 32 & 0xFFFF];
            q[3] = alaw[a >> 48];
            rows.next(4);
        }
    }
    return phaseRest(pp, pE, q, dd, made, st);
}

template <unsigned BS, int32_t CON>
struct Sse2 {
    static constexpr BlockKernel kernel = run<BS, CON>;
};

}  // namespace

BlockKernel sse2Kernel(const Step &st)
{
    return phaseKernel<Sse2>(st);
}

}  // namespace wvecore

#else

namespace wvecore {

BlockKernel sse2Kernel(const Step &)
{
    return nullptr;
}

}  // namespace wvecore

#endif
