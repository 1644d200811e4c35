/* The AVX2 block kernel: the SSE2 kernel's method on eight output samples
   at a time, two rows of weights to a register, windows of 4 shuffled out
   of 16-byte loads, the A-law bytes made in the registers and stored
   eight at once. Compiled for AVX2 function by function, not for the
   whole program, and handed out only when the processor has it. */
#include "kernel.h"
#include "phase.h"

#if defined(__x86_64__) && defined(__GNUC__)
/* The C library's header is C (its _Bool is no C++ type to clang). */
#if __has_include(<sys/platform/x86.h>) && !defined(__clang__)
#include <sys/platform/x86.h>
#else
#include <cpuid.h>
#endif
#include <immintrin.h>

#include <cstring>

#define AVX2 __attribute__((target("avx2")))

namespace wvecore {

namespace {

/* Four windows of 4 samples at a, b, c, d, or two of 8 at a and b, as
   sixteen 16-bit lanes. */
template <unsigned BS, int W>
AVX2 inline __m256i windows(const uint8_t *a, const uint8_t *b, const uint8_t *c, const uint8_t *d)
{
    if (W == 8) {
        if (BS == 2)
            return _mm256_inserti128_si256(_mm256_castsi128_si256(_mm_loadu_si128((const __m128i *)a)),
                                           _mm_loadu_si128((const __m128i *)b), 1);
        return _mm256_cvtepu8_epi16(_mm_unpacklo_epi64(_mm_loadl_epi64((const __m128i *)a),
                                                       _mm_loadl_epi64((const __m128i *)b)));
    }
    if (BS == 2)
        return _mm256_inserti128_si256(
            _mm256_castsi128_si256(_mm_unpacklo_epi64(_mm_loadl_epi64((const __m128i *)a),
                                                      _mm_loadl_epi64((const __m128i *)b))),
            _mm_unpacklo_epi64(_mm_loadl_epi64((const __m128i *)c), _mm_loadl_epi64((const __m128i *)d)), 1);
    int32_t va, vb, vc, vd;
    std::memcpy(&va, a, 4);
    std::memcpy(&vb, b, 4);
    std::memcpy(&vc, c, 4);
    std::memcpy(&vd, d, 4);
    return _mm256_cvtepu8_epi16(_mm_setr_epi32(va, vb, vc, vd));
}

/* In each half: lane j the sum of the half's lanes of v[j]. */
AVX2 inline __m256i reduce4(__m256i a, __m256i b, __m256i c, __m256i d)
{
    const __m256i ab = _mm256_add_epi32(_mm256_unpacklo_epi32(a, b), _mm256_unpackhi_epi32(a, b));
    const __m256i cd = _mm256_add_epi32(_mm256_unpacklo_epi32(c, d), _mm256_unpackhi_epi32(c, d));

    return _mm256_add_epi32(_mm256_unpacklo_epi64(ab, cd), _mm256_unpackhi_epi64(ab, cd));
}

/* In each half: the pair sums of lanes 0-1 and 2-3 of a, then of b. */
AVX2 inline __m256i reduce2(__m256i a, __m256i b)
{
    const __m256 fa = _mm256_castsi256_ps(a), fb = _mm256_castsi256_ps(b);

    return _mm256_add_epi32(_mm256_castps_si256(_mm256_shuffle_ps(fa, fb, _MM_SHUFFLE(2, 0, 2, 0))),
                            _mm256_castps_si256(_mm256_shuffle_ps(fa, fb, _MM_SHUFFLE(3, 1, 3, 1))));
}

/* For windows of 4: the byte shuffle that makes a register of four
   windows, rows i .. i + 3, out of 16 input bytes in each half, as 16-bit
   lanes (8-bit samples widened with zeros, the lanes past a window's z +
   2 samples zero). When the samples of four windows fit in 16 bytes
   (every 8-bit step, and 16-bit ones of one whole sample) both halves
   hold the 16 bytes from row i's window on; else the low half holds row
   i's, the high half row i + 2's. Row i + 4's shuffle makes the next four
   windows from row i + 4's bytes. Filled when the program is compiled. */
template <unsigned BS, int32_t CON>
struct WindowShuffles {
    static constexpr const PhaseRows<CON> &t = phaseRows<CON>;
    static constexpr int32_t used = t.z + 2;   /* samples of a window */

    /* whether four windows from any row fit in 16 bytes */
    static constexpr bool fits()
    {
        for (int32_t i = 0; i < t.len + 4; i++)
            if ((t.pos[i + 3] - t.pos[i] + used) * (int32_t)BS > 16)
                return false;
        return true;
    }
    static constexpr bool one = fits();   /* one load of 16 bytes for four windows */

    alignas(32) uint8_t m[t.len + 4][32];

    constexpr WindowShuffles() : m()
    {
        for (int32_t i = 0; i < t.len + 4; i++)
            for (int32_t j = 0; j < 4; j++) {
                const int32_t base = t.pos[i + (one ? 0 : (j & 2))];
                for (int32_t s = 0; s < 4; s++) {
                    const int32_t at = (t.pos[i + j] - base + s) * (int32_t)BS;
                    uint8_t *lane = &m[i][(j >> 1) * 16 + 2 * ((j & 1) * 4 + s)];
                    if (s >= used) {
                        lane[0] = lane[1] = 0x80;
                        continue;
                    }
                    if (at + (int32_t)BS > 16)
                        throw "a window reaches past the 16 bytes of its half";
                    lane[0] = (uint8_t)at;
                    lane[1] = BS == 2 ? (uint8_t)(at + 1) : 0x80;
                }
            }
    }
};

template <unsigned BS, int32_t CON>
inline constexpr WindowShuffles<BS, CON> windowShuffles{};

/* Four windows of 4, rows i .. i + 3 from the cursor's row j, through
   their shuffle. */
template <unsigned BS, int32_t CON>
AVX2 inline __m256i shuffled(const PhaseCursor<BS, CON> &rows, int j, const uint8_t *shuffle)
{
    __m256i v;

    if constexpr (WindowShuffles<BS, CON>::one)
        v = _mm256_broadcastsi128_si256(_mm_loadu_si128((const __m128i *)rows.at(j)));
    else
        v = _mm256_inserti128_si256(_mm256_castsi128_si256(_mm_loadu_si128((const __m128i *)rows.at(j))),
                                    _mm_loadu_si128((const __m128i *)rows.at(j + 2)), 1);
    return _mm256_shuffle_epi8(v, _mm256_load_si256((const __m256i *)shuffle));
}

/* The A-law byte of each of eight 12-bit values, given as their
   magnitudes (0 .. 2048) and a mask of those that are negative, in the
   low byte of its lane: acompand of the value. The magnitude's segment
   and its four bits below the leading one are the exponent and the top of
   the mantissa of the magnitude as a float, exact below 2^24; the first
   two segments are the magnitude halved. */
AVX2 inline __m256i alawBytes(__m256i m, __m256i neg)
{
    const __m256i seg = _mm256_sub_epi32(_mm256_srli_epi32(_mm256_castps_si256(_mm256_cvtepi32_ps(m)), 19),
                                         _mm256_set1_epi32((127 + 4) << 4));
    const __m256i c = _mm256_blendv_epi8(seg, _mm256_srli_epi32(m, 1), _mm256_cmpgt_epi32(_mm256_set1_epi32(32), m));

    return _mm256_xor_si256(_mm256_xor_si256(c, _mm256_set1_epi32(0x55)),
                            _mm256_and_si256(neg, _mm256_set1_epi32(0x80)));
}

/* The output samples of the step CON eight at a time, as far as whole
   windows reach; the scalar kernel makes the rest, and all of them when d
   is not on the rows. */
template <unsigned BS, int32_t CON>
AVX2 uint8_t *run(const uint8_t *&pp, const uint8_t *pE, uint8_t *q, int32_t &dd, const Step &st)
{
    typedef PhaseCursor<BS, CON> Rows;
    constexpr int W = Rows::t.win;
    /* Windows of 4 are loaded 16 bytes at a time, from rows 0 and 4 of a
       group, or 0, 2, 4 and 6 where four windows do not fit in 16 bytes:
       the groups end where the last of those loads would pass pE. */
    constexpr int32_t lastLoad = W == 8 || WindowShuffles<BS, CON>::one ? 4 : 6;
    int64_t groups;
    if constexpr (W == 8)
        groups = Rows::groups(pp, pE, dd, 8);
    else if (Rows::t.row(dd) < 0)
        groups = 0;
    else
        groups = (phaseOutputs((pE - pp) / BS, 16 / (int32_t)BS, dd, CON) + 7 - lastLoad) / 8;
    const int64_t made = 8 * groups;

    if (groups) {
        const __m256i off8 = _mm256_set1_epi32(2048 * CON);
        const __m256i negMax = _mm256_set1_epi32(-(int32_t)st.div.round);   /* 1 - dv */
        const __m256i m = _mm256_set1_epi64x((int64_t)st.div.m);
        const __m128i s = _mm_cvtsi32_si128((int)st.div.s);
        /* the bytes of the sums in output order */
        const __m128i order = W == 8 ? _mm_setr_epi8(0, 4, 1, 5, 2, 6, 3, 7, -1, -1, -1, -1, -1, -1, -1, -1)
                                     : _mm_setr_epi8(0, 1, 4, 5, 2, 3, 6, 7, -1, -1, -1, -1, -1, -1, -1, -1);
        Rows rows(pp, dd);

        for (; groups; groups--, q += 8) {
            const __m256i *wv = (const __m256i *)rows.w;
            __m256i val;
            /* W 8: register j holds output samples 2j and 2j + 1, and the
               sums come out as 0 2 4 6 | 1 3 5 7; W 4: four to a register,
               and the sums come out as 0 1 4 5 | 2 3 6 7 */
            if constexpr (W == 8)
                val = reduce4(_mm256_madd_epi16(windows<BS, 8>(rows.at(0), rows.at(1), 0, 0), _mm256_loadu_si256(wv)),
                              _mm256_madd_epi16(windows<BS, 8>(rows.at(2), rows.at(3), 0, 0), _mm256_loadu_si256(wv + 1)),
                              _mm256_madd_epi16(windows<BS, 8>(rows.at(4), rows.at(5), 0, 0), _mm256_loadu_si256(wv + 2)),
                              _mm256_madd_epi16(windows<BS, 8>(rows.at(6), rows.at(7), 0, 0), _mm256_loadu_si256(wv + 3)));
            else {
                const uint8_t *sh = windowShuffles<BS, CON>.m[rows.pos - Rows::t.pos];
                val = reduce2(_mm256_madd_epi16(shuffled(rows, 0, sh), _mm256_loadu_si256(wv)),
                              _mm256_madd_epi16(shuffled(rows, 4, sh + 4 * 32), _mm256_loadu_si256(wv + 1)));
            }
            if (BS == 1)
                val = _mm256_sub_epi32(_mm256_slli_epi32(val, 4), off8);
            /* the magnitude of the quotient, |val| / dv, and whether it is
               negative: val <= -dv */
            const __m256i u = _mm256_abs_epi32(val);
            const __m256i lo = _mm256_srl_epi64(_mm256_mul_epu32(u, m), s);
            const __m256i hi = _mm256_srl_epi64(_mm256_mul_epu32(_mm256_srli_epi64(u, 32), m), s);
            const __m256i b = alawBytes(_mm256_or_si256(lo, _mm256_slli_epi64(hi, 32)), _mm256_cmpgt_epi32(negMax, val));
            const __m128i b16 = _mm_packs_epi32(_mm256_castsi256_si128(b), _mm256_extracti128_si256(b, 1));
            _mm_storel_epi64((__m128i *)q, _mm_shuffle_epi8(_mm_packus_epi16(b16, b16), order));
            rows.next(8);
        }
    }
    return phaseRest(pp, pE, q, dd, made, st);
}

template <unsigned BS, int32_t CON>
struct Avx2 {
    static constexpr BlockKernel kernel = run<BS, CON>;
};

}  // namespace

/* Whether the processor has AVX2 and the system saves its registers.
   The C library knows from its own start; else the processor is asked,
   when a conversion starts. (__builtin_cpu_supports has the run time ask
   a few dozen questions at every process start, each a trap to the host
   on a virtual processor.) */
bool processorHasAvx2()
{
#ifdef CPU_FEATURE_ACTIVE
    return CPU_FEATURE_ACTIVE(AVX2);
#else
    unsigned a, b, c, d, lo, hi;
    if (!__get_cpuid(1, &a, &b, &c, &d) || !(c & bit_OSXSAVE) || !(c & bit_AVX))
        return false;
    __asm__("xgetbv" : "=a"(lo), "=d"(hi) : "c"(0));
    if ((lo & 6) != 6)            /* the XMM and YMM state */
        return false;
    if (__get_cpuid_max(0, nullptr) < 7)
        return false;
    __cpuid_count(7, 0, a, b, c, d);
    return (b & bit_AVX2) != 0;
#endif
}

BlockKernel avx2Kernel(const Step &st)
{
    static const bool has = processorHasAvx2();

    if (!has)
        return nullptr;
    return phaseKernel<Avx2>(st);
}

}  // namespace wvecore

#else

namespace wvecore {

bool processorHasAvx2()
{
    return false;
}

BlockKernel avx2Kernel(const Step &)
{
    return nullptr;
}

}  // namespace wvecore

#endif
