/* The two filters of the true peak and the stream's coarse and fine passes. */
#include "truepeak.h"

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

/* The weights of a Kaiser-windowed sinc for the points ph / phases after
   a sample, ph = 1 .. phases - 1, side taps each side: row ph - 1, tap k
   for the sample k + 1 - side from the stretch's start, each row scaled so
   that its sum is 1. Stored tap-major (w[k * (phases - 1) + ph - 1]), so
   that the fine pass adds one tap to every phase at once. */
std::vector<float> weights(int side, int phases, double beta)
{
    const int rows = phases - 1, taps = 2 * side;
    std::vector<double> w((size_t)(rows * taps));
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
    static const std::vector<float> w = weights(kSide, kPhases, 9.0);
    return w;
}

/* The half-sample phase, folded: weight j for x[-j] and x[1 + j]. */
const std::vector<float> &middleWeights()
{
    static const std::vector<float> w = [] {
        constexpr int rows = kPhases - 1, mid = kPhases / 2 - 1;
        const std::vector<float> &f = fineWeights();
        std::vector<float> h((size_t)kSide);
        for (int j = 0; j < kSide; j++)
            h[(size_t)j] = f[(size_t)((kSide + j) * rows + mid)];
        return h;
    }();
    return w;
}

}  // namespace

double fine(const float *x)
{
    constexpr int rows = kPhases - 1;
    const float *w = fineWeights().data();
    float y[rows] = {};
    const float *from = x + 1 - kSide;
    for (int k = 0; k < 2 * kSide; k++) {
        const float v = from[k];
        const float *wk = w + k * rows;
        for (int ph = 0; ph < rows; ph++)
            y[ph] += wk[ph] * v;
    }
    double top = std::max(std::fabs(x[0]), std::fabs(x[1]));
    for (float v : y)
        top = std::max(top, (double)std::fabs(v));
    return top;
}

double coarse(const float *x)
{
    const float *h = middleWeights().data();
    float y = 0;
    for (int j = 0; j < kSide; j++)
        y += h[j] * (x[-j] + x[1 + j]);
    return std::max({std::fabs(x[0]), std::fabs(x[1]), std::fabs(y)});
}

}  // namespace truepeak

using namespace truepeak;

TruePeakMeter::TruePeakMeter() : buf((size_t)(kSide - 1), 0.0f), base(1 - kSide)
{
    middleWeights();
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
    /* The middles of the stretches, one tap pair for all at a time (so
       that the loop runs on vectors); the samples set the first bound,
       the peak being no lower than they. */
    const float *h = middleWeights().data();
    coarse.assign(n, 0.0f);
    float *c = coarse.data();
    for (int j = 0; j < kSide; j++) {
        const float w = h[j], *a = x - j, *b = x + 1 + j;
        for (size_t i = 0; i < n; i++)
            c[i] += w * (a[i] + b[i]);
    }
    for (size_t i = 0; i < n; i++) {
        c[i] = std::max({std::fabs(c[i]), std::fabs(x[i]), std::fabs(x[i + 1])});
        best = std::max(best, (double)std::fabs(x[i]));
    }
    for (size_t i = 0; i < n; i++)
        if (c[i] * kCoarseSlack >= best)
            best = std::max(best, fine(x + i));
    next = upTo;
    const int64_t keep = (int64_t)next - kSide + 1;   /* the first sample stretch next reads */
    if (keep > base) {
        buf.erase(buf.begin(), buf.begin() + (ptrdiff_t)(keep - base));
        base = keep;
    }
}

}  // namespace wvecore
