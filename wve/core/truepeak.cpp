/* The two filters of the true peak and the stream's coarse and fine passes. */
#include "truepeak.h"

#include "kernel.h"

#include <algorithm>
#include <cmath>

namespace wvecore {

namespace truepeak {

namespace {

double besselI0(double x)
{
    double sum = 1, term = 1;
    for (int k = 1; k < 50 && term > 1e-12 * sum; k++) {
        term *= (x / (2 * k)) * (x / (2 * k));
        sum += term;
    }
    return sum;
}

/* Rows of the fine weights: the points 1 .. kPhases - 1 of a stretch, and
   a row of zeros, so that a tap's row fills whole vectors. */
constexpr int kRows = kPhases;

/* The weights of a Kaiser-windowed sinc for the points ph / phases after
   a sample, ph = 1 .. phases - 1, side taps each side: row ph - 1, tap k
   for the sample k + 1 - side from the stretch's start, each row scaled so
   that its sum is 1; rows phases - 1 .. rows - 1 are zeros. Stored
   tap-major (w[k * rows + ph - 1]), so that the fine pass adds one tap to
   every phase at once. */
std::vector<float> weights(int side, int phases, int rows, double beta)
{
    const int taps = 2 * side;
    std::vector<double> w((size_t)(rows * taps), 0.0);
    const double half = side + 0.5, norm = besselI0(beta);
    for (int ph = 1; ph < phases; ph++) {
        double sum = 0;
        for (int k = 0; k < taps; k++) {
            const double t = (double)ph / phases - (double)(k + 1 - side);   /* from the tap to the point */
            const double r = t / half;
            const double win = besselI0(beta * std::sqrt(std::max(0.0, 1 - r * r))) / norm;
            const double s = std::sin(M_PI * t) / (M_PI * t);
            w[(size_t)(k * rows + ph - 1)] = s * win;
            sum += s * win;
        }
        for (int k = 0; k < taps; k++)
            w[(size_t)(k * rows + ph - 1)] /= sum;
    }
    return std::vector<float>(w.begin(), w.end());
}

const std::vector<float> &fineWeights()
{
    static const std::vector<float> w = weights(kSide, kPhases, kRows, 9.0);
    return w;
}

/* The half-sample phase, folded: weight j for x[-j] and x[1 + j]. */
const std::vector<float> &middleWeights()
{
    static const std::vector<float> w = [] {
        constexpr int mid = kPhases / 2 - 1;
        const std::vector<float> &f = fineWeights();
        std::vector<float> h((size_t)kSide);
        for (int j = 0; j < kSide; j++)
            h[(size_t)j] = f[(size_t)((kSide + j) * kRows + mid)];
        return h;
    }();
    return w;
}

/* What the coarse peak of a stretch is at most, as a factor of the
   largest magnitude of the samples it reads: the half-sample phase's
   weights' magnitudes summed (2.80), with room for float's rounding. */
float coarseBound()
{
    static const float b = [] {
        double s = 0;
        for (float w : middleWeights())
            s += 2 * std::fabs((double)w);
        return (float)(s * 1.001);
    }();
    return b;
}

/* The loops of both passes, written so that the compiler runs them on
   vectors: plain float arithmetic over arrays, fixed trip counts. Each
   point's sum is taken in the same order whatever the width, so every
   build of them gives the same figures. They are built twice below: for
   the plain instruction set (the reference) and for AVX2. */
#if defined(__GNUC__)
#define TP_INLINE inline __attribute__((always_inline))
#else
#define TP_INLINE inline
#endif
/* A loop over the lanes of a vector stays a loop, to be vectorised,
   rather than be unrolled into statements first. */
#if defined(__GNUC__) && !defined(__clang__)
#define TP_NO_UNROLL _Pragma("GCC unroll 1")
#else
#define TP_NO_UNROLL
#endif

/* The largest of v[0 .. n), magnitudes if so asked (0 for none): eight
   maxima side by side, so that no comparison waits on the one before. */
template <bool Magnitude>
TP_INLINE float largest(const float *v, size_t n)
{
    constexpr size_t kLanes = 8;
    float m[kLanes] = {}, r = 0;
    size_t i = 0;
    for (; i + kLanes <= n; i += kLanes)
        for (size_t l = 0; l < kLanes; l++)
            m[l] = std::max(m[l], Magnitude ? std::fabs(v[i + l]) : v[i + l]);
    for (; i < n; i++)
        r = std::max(r, Magnitude ? std::fabs(v[i]) : v[i]);
    for (size_t l = 0; l < kLanes; l++)
        r = std::max(r, m[l]);
    return r;
}

/* The largest magnitude of v[0 .. kSide). */
TP_INLINE float blockLargest(const float *v)
{
    constexpr size_t kLanes = 8;
    float m[kLanes] = {};
    for (size_t i = 0; i < (size_t)kSide; i += kLanes)
        for (size_t l = 0; l < kLanes; l++)
            m[l] = std::max(m[l], std::fabs(v[i + l]));
    float r = 0;
    for (size_t l = 0; l < kLanes; l++)
        r = std::max(r, m[l]);
    return r;
}

/* The largest of v[0 .. kSide). */
TP_INLINE float blockHighest(const float *v)
{
    constexpr size_t kLanes = 8;
    float m[kLanes] = {};
    for (size_t l = 0; l < kLanes; l++)
        m[l] = v[l];
    for (size_t i = kLanes; i < (size_t)kSide; i += kLanes)
        for (size_t l = 0; l < kLanes; l++)
            m[l] = std::max(m[l], v[i + l]);
    float r = m[0];
    for (size_t l = 1; l < kLanes; l++)
        r = std::max(r, m[l]);
    return r;
}

/* The coarse peak of the stretch from x[0] to x[1]. */
TP_INLINE float coarseAt(const float *x, const float *h)
{
    float y = 0;
    for (ptrdiff_t j = 0; j < kSide; j++)
        y += h[j] * (x[-j] + x[1 + j]);
    return std::max(std::fabs(y), std::max(std::fabs(x[0]), std::fabs(x[1])));
}

/* The coarse peaks c[0 .. n) of the stretches from x[i] to x[i + 1]. A
   group of stretches whose samples read, times bound, stay below quiet has
   no coarse peak that reaches quiet: its peaks are written as 0. */
TP_INLINE void coarseStretches(const float *x, size_t n, const float *h, float *c, float quiet, float bound)
{
    /* Four groups of eight stretches at a time, their sums apart, so that
       the additions of one group need not wait on another's. */
    constexpr size_t kLanes = 8, kGroups = 4, kBlock = kLanes * kGroups;
    static_assert(kBlock == (size_t)kSide, "a block's stretches read the samples of three blocks");
    size_t i = 0;
    /* The largest magnitude of the samples before the block under way that
       its stretches read (the whole block before, after the first), of the
       block itself, and of the block after it. */
    float before = 0, now = 0, after = 0;
    if (quiet > 0 && n >= kBlock) {
        for (ptrdiff_t j = 1; j < kSide; j++)
            before = std::max(before, std::fabs(x[-j]));
        now = blockLargest(x);
    }
    for (; i + kBlock <= n; i += kBlock) {
        const float *at = x + i;
        if (quiet > 0) {
            after = blockLargest(at + kBlock);
            const float m = std::max(before, std::max(now, after));
            before = now;
            now = after;
            if (m * bound < quiet) {
                for (size_t k = 0; k < kBlock; k++)
                    c[i + k] = 0;
                continue;
            }
        }
        float acc[kGroups][kLanes] = {};
        for (ptrdiff_t j = 0; j < kSide; j++) {
            const float w = h[j];
            for (size_t g = 0; g < kGroups; g++) {
                const float *a = at + g * kLanes - j, *b = at + g * kLanes + 1 + j;
                float *s = acc[g];
                TP_NO_UNROLL
                for (size_t l = 0; l < kLanes; l++)
                    s[l] += w * (a[l] + b[l]);
            }
        }
        for (size_t g = 0; g < kGroups; g++)
            for (size_t l = 0; l < kLanes; l++) {
                const size_t k = g * kLanes + l;
                c[i + k] = std::max(std::fabs(acc[g][l]), std::max(std::fabs(at[k]), std::fabs(at[k + 1])));
            }
    }
    for (; i < n; i++)
        c[i] = coarseAt(x + i, h);
}

/* The least coarse peak that could lead to a peak above best. */
TP_INLINE float leastCoarse(double best) { return (float)(best / kCoarseSlack * 0.9999); }

/* The largest magnitude of the samples x[0 .. n), and the coarse peaks of
   n stretches as above and the largest of them; the stretches that cannot
   reach the least coarse peak of a peak above best and that largest
   sample as 0 (none when that is 0). */
TP_INLINE void coarseLoop(const float *x, size_t n, const float *h, float *c, float &most, float &top, double best,
                          float bound)
{
    top = largest<true>(x, n);
    const double above = std::max(best, (double)top);
    coarseStretches(x, n, h, c, above > 0 ? leastCoarse(above) : 0, bound);
    most = largest<false>(c, n);
}

/* The fine peak of the stretch from x[0] to x[1]. */
TP_INLINE float fineLoop(const float *x, const float *w)
{
    float y[kRows] = {};
    const float *from = x + 1 - kSide;
    for (int k = 0; k < 2 * kSide; k++) {
        const float v = from[k], *wk = w + k * kRows;
        for (int ph = 0; ph < kRows; ph++)
            y[ph] += wk[ph] * v;
    }
    float top = std::max(std::fabs(x[0]), std::fabs(x[1]));
    for (int ph = 0; ph < kRows; ph++)
        top = std::max(top, std::fabs(y[ph]));
    return top;
}

void coarsePlain(const float *x, size_t n, const float *h, float *c, float &most, float &top, double best,
                 float bound)
{
    coarseLoop(x, n, h, c, most, top, best, bound);
}
float finePlain(const float *x, const float *w) { return fineLoop(x, w); }

#if defined(__x86_64__) && defined(__GNUC__)
__attribute__((target("avx2"))) void coarseAvx2(const float *x, size_t n, const float *h, float *c, float &most,
                                                 float &top, double best, float bound)
{
    coarseLoop(x, n, h, c, most, top, best, bound);
}
__attribute__((target("avx2"))) float fineAvx2(const float *x, const float *w) { return fineLoop(x, w); }
#endif

struct Passes {
    void (*coarse)(const float *, size_t, const float *, float *, float &, float &, double, float);
    float (*fine)(const float *, const float *);
};

const Passes &passes(Loops loops)
{
    static const Passes plain = {coarsePlain, finePlain};
#if defined(__x86_64__) && defined(__GNUC__)
    static const Passes avx2 = {coarseAvx2, fineAvx2};
    static const bool wide = processorHasAvx2();
    if (loops == Loops::kWidest && wide)
        return avx2;
#else
    (void)loops;
#endif
    return plain;
}

}  // namespace

double fine(const float *x)
{
    static const Passes &p = passes(Loops::kWidest);
    return p.fine(x, fineWeights().data());
}

double coarse(const float *x)
{
    return coarseAt(x, middleWeights().data());
}

}  // namespace truepeak

using namespace truepeak;

TruePeakMeter::TruePeakMeter(Loops l) : buf((size_t)(kSide - 1), 0.0f), base(1 - kSide), loops(l)
{
    middleWeights();
    fineWeights();
    coarseBound();
}

void TruePeakMeter::feed(const float *x, size_t n)
{
    buf.insert(buf.end(), x, x + n);
    total += n;
    /* Stretch m reads up to sample m + kSide. */
    if (total > (uint64_t)kSide)
        run(total - kSide);
}

double TruePeakMeter::finish()
{
    buf.insert(buf.end(), (size_t)kSide, 0.0f);
    if (total >= 2)
        run(total - 1);
    else if (total == 1)
        best = std::fabs(buf[(size_t)(kSide - 1)]);
    return best;
}

/* Looks at the stretches next .. upTo - 1: the coarse peak of each, the fine
   one where the coarse could reach the best so far. Then drops the
   samples no later stretch reads. */
void TruePeakMeter::run(uint64_t upTo)
{
    if (upTo <= next)
        return;
    const size_t n = (size_t)(upTo - next);
    const float *x = buf.data() + (size_t)((int64_t)next - base);
    /* The samples set the first bound, the peak being no lower than
       they; then the stretch of the largest coarse peak, which most often
       holds the peak, so that few others are left that could pass it. */
    const Passes &p = passes(loops);
    const float *w = fineWeights().data();
    coarse.resize(n);
    float *c = coarse.data();
    float most, top;
    /* The stretches passed over there are below the least the loop below
       takes, which only rises: none of them is looked at. */
    p.coarse(x, n, middleWeights().data(), c, most, top, best, coarseBound());
    best = std::max(best, (double)top);
    /* Whole blocks of kSide coarse peaks passed over at a time where
       their largest says that none of them is looked for. */
    const size_t whole = n - n % (size_t)kSide;
    size_t at = 0;
    while (at < whole && blockHighest(c + at) != most)
        at += (size_t)kSide;
    while (c[at] != most)
        at++;
    if (most * kCoarseSlack >= best)
        best = std::max(best, (double)p.fine(x + at, w));
    /* A stretch is looked at when its coarse peak times the slack could
       reach the best so far; the bound in float is taken a little low, so
       that it passes over none of those. */
    float least = leastCoarse(best);
    for (size_t i = 0; i < n; i++) {
        if (i % (size_t)kSide == 0 && i < whole && blockHighest(c + i) < least) {
            i += (size_t)kSide - 1;
            continue;
        }
        if (c[i] >= least && i != at) {
            best = std::max(best, (double)p.fine(x + i, w));
            least = leastCoarse(best);
        }
    }
    next = upTo;
    const int64_t keep = (int64_t)next - kSide + 1;   /* the first sample stretch next reads */
    if (keep > base) {
        buf.erase(buf.begin(), buf.begin() + (ptrdiff_t)(keep - base));
        base = keep;
    }
}

}  // namespace wvecore
