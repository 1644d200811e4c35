/* The AVX2 block kernel: the SSE2 kernel's method on eight output samples
   at a time, two rows of weights to a register. Compiled for AVX2 function
   by function, not for the whole program, and handed out only when the
   processor has it. */
#include "alaw.h"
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

/* The output samples of the step CON eight at a time, as far as whole
   windows reach; the scalar kernel makes the rest, and all of them when d
   is not on the rows. */
template <unsigned BS, int32_t CON>
AVX2 uint8_t *run(const uint8_t *&pp, const uint8_t *pE, uint8_t *q, int32_t &dd, const Step &st)
{
    typedef PhaseCursor<BS, CON> Rows;
    constexpr int W = Rows::t.win;
    int64_t groups = Rows::groups(pp, pE, dd, 8);
    const int64_t made = 8 * groups;

    if (groups) {
        const __m256i off8 = _mm256_set1_epi32(2048 * CON);
        const __m256i bias = _mm256_set1_epi32((int32_t)st.div.bias);
        const __m256i round = _mm256_set1_epi32((int32_t)st.div.round);
        const __m256i m = _mm256_set1_epi64x((int64_t)st.div.m);
        const __m128i s = _mm_cvtsi32_si128((int)st.div.s);
        const uint8_t *const alaw = alawTable.v;
        Rows rows(pp, dd);

        for (; groups; groups--, q += 8) {
            const __m256i *wv = (const __m256i *)rows.w;
            __m256i val;
            /* W 8: register j holds output samples 2j and 2j + 1, and the
               sums come out as 0 2 4 6 | 1 3 5 7; W 4: four to a register,
               and the sums come out as 0 1 4 5 | 2 3 6 7 */
            if (W == 8)
                val = reduce4(_mm256_madd_epi16(windows<BS, 8>(rows.at(0), rows.at(1), 0, 0), _mm256_loadu_si256(wv)),
                              _mm256_madd_epi16(windows<BS, 8>(rows.at(2), rows.at(3), 0, 0), _mm256_loadu_si256(wv + 1)),
                              _mm256_madd_epi16(windows<BS, 8>(rows.at(4), rows.at(5), 0, 0), _mm256_loadu_si256(wv + 2)),
                              _mm256_madd_epi16(windows<BS, 8>(rows.at(6), rows.at(7), 0, 0), _mm256_loadu_si256(wv + 3)));
            else
                val = reduce2(_mm256_madd_epi16(windows<BS, 4>(rows.at(0), rows.at(1), rows.at(2), rows.at(3)), _mm256_loadu_si256(wv)),
                              _mm256_madd_epi16(windows<BS, 4>(rows.at(4), rows.at(5), rows.at(6), rows.at(7)), _mm256_loadu_si256(wv + 1)));
            if (BS == 1)
                val = _mm256_sub_epi32(_mm256_slli_epi32(val, 4), off8);
            const __m256i u = _mm256_add_epi32(_mm256_add_epi32(val, bias),
                                               _mm256_and_si256(round, _mm256_srai_epi32(val, 31)));
            const __m256i lo = _mm256_srl_epi64(_mm256_mul_epu32(u, m), s);
            const __m256i hi = _mm256_srl_epi64(_mm256_mul_epu32(_mm256_srli_epi64(u, 32), m), s);
            const __m256i k = _mm256_or_si256(lo, _mm256_slli_epi64(hi, 32));
            /* the eight quotients as 16-bit fields of two words, in the
               order of the sums */
            const __m128i k16 = _mm_packs_epi32(_mm256_castsi256_si128(k), _mm256_extracti128_si256(k, 1));
            const uint64_t a = (uint64_t)_mm_cvtsi128_si64(k16);
            const uint64_t b = (uint64_t)_mm_cvtsi128_si64(_mm_unpackhi_epi64(k16, k16));
            q[0] = alaw[a & 0xFFFF];
            q[W == 8 ? 2 : 1] = alaw[a >> 16 & 0xFFFF];
            q[4] = alaw[a >> 32 & 0xFFFF];
            q[W == 8 ? 6 : 5] = alaw[a >> 48];
            q[W == 8 ? 1 : 2] = alaw[b & 0xFFFF];
            q[3] = alaw[b >> 16 & 0xFFFF];
            q[W == 8 ? 5 : 6] = alaw[b >> 32 & 0xFFFF];
            q[7] = alaw[b >> 48];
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
