/* Flat humps, and their cluster near the sound's loudest. */
#include "flatpeaks.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "alaw.h"
#include "clip.h"

namespace wvecore {

namespace {

constexpr double kTop = 0.75, kSide = 0.25;   /* -2.5 dB, -12 dB */
constexpr size_t kMinWidth = 5;
constexpr double kFlat = 0.8;
constexpr double kLeast = 0.01;               /* -40 dBFS */
constexpr int kLoudest = 3;                   /* the reference: the third-loudest hump */
constexpr int kNearBins = 30, kClusterBins = 10;   /* 3 dB, 1 dB */

int exactBin(double v)
{
    const int b = (int)std::floor((20 - 20 * std::log10(v)) / FlatPeaks::kBinDb);
    return std::min(std::max(b, 0), FlatPeaks::kBins - 1);
}

/* The bins without a logarithm: the values from 2^-7 to 2^4 cut into
   cells by their float's exponent and top 8 bits of mantissa, each
   narrower than a bin, so that a cell's values lie in the bin of its
   least value or the one above. A value within a billionth of an edge,
   where the formula's rounding decides, takes the formula itself. */
struct BinCells {
    static constexpr int kMantissaBits = 8, kLowExponent = 127 - 7, kOctaves = 11;
    static constexpr int kCells = kOctaves << kMantissaBits, kShift = 23 - kMantissaBits;
    static constexpr int kEdges = 640;   /* past the bin of the least value, 2^-7 */
    int16_t low[kCells];                 /* the bin of the cell's least value */
    double edge[kEdges];                 /* edge[b]: the largest value of bin b and above */
    BinCells()
    {
        for (int b = 0; b < kEdges; b++)
            edge[b] = std::pow(10.0, (20 - FlatPeaks::kBinDb * b) / 20);
        for (int c = 0; c < kCells; c++) {
            const uint32_t bits = ((uint32_t)(kLowExponent << kMantissaBits) + (uint32_t)c) << kShift;
            float least;
            std::memcpy(&least, &bits, sizeof least);
            low[c] = (int16_t)std::floor((20 - 20 * std::log10((double)least)) / FlatPeaks::kBinDb);
        }
    }
};

const BinCells &binCells()
{
    static const BinCells t;
    return t;
}

}  // namespace

int FlatPeaks::bin(float v)
{
    const BinCells &t = binCells();
    uint32_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    const int64_t c = (int64_t)(bits >> BinCells::kShift) - ((int64_t)BinCells::kLowExponent << BinCells::kMantissaBits);
    if (c < 0 || c >= BinCells::kCells)
        return exactBin(v);
    const int low = t.low[c];
    if (low < 0)   /* above +20 dB, the first bin's, in the cells from 10 to 16 */
        return exactBin(v);
    const double e = t.edge[low], d = (double)v;
    if (std::fabs(d - e) <= 1e-9 * e || std::fabs(d - t.edge[low + 1]) <= 1e-9 * e)
        return exactBin(d);
    const int b = d <= e ? low : low - 1;
    return std::min(std::max(b, 0), kBins - 1);
}

FlatPeaks::FlatPeaks(Clipped r, std::vector<Top> *t) : rule(r), tops(t)
{
    binCells();
    hump.reset(new float[kMaxHump]);
    top.reset(new float[kMaxHump]);
}

void FlatPeaks::feed(const float *x, size_t k)
{
    for (size_t i = 0; i < k;) {
        const float v = x[i];
        const int s = v > 0 ? 1 : v < 0 ? -1 : 0;
        if (s != sign) {
            endHump();
            sign = s;
            humpStart = n + i;
        }
        /* The run of samples of this sign in the block. */
        size_t j = i + 1;
        if (s > 0)
            while (j < k && x[j] > 0)
                j++;
        else if (s < 0)
            while (j < k && x[j] < 0)
                j++;
        else
            while (j < k && !(x[j] > 0) && !(x[j] < 0))
                j++;
        if (s) {
            const size_t take = std::min(j - i, kMaxHump - humpLen);
            float *a = hump.get() + humpLen, m = humpMax;
            for (size_t t = 0; t < take; t++) {
                a[t] = std::fabs(x[i + t]);
                m = std::max(m, a[t]);
            }
            humpMax = m;
            humpLen += take;
            tooLong = tooLong || take < j - i;
        }
        i = j;
    }
    n += k;
}

void FlatPeaks::endHump()
{
    const size_t len = humpLen;
    if (sign && !tooLong && len && humpMax >= kLeast) {
        const float *a = hump.get();
        const float m = humpMax;
        const float high = (float)(kTop * m), side = (float)(kSide * m);
        size_t wide = 0;
        for (size_t i = 0; i < len; i++)
            wide += a[i] >= side;
        /* The top: its first and last sample, and those between that
           belong to it gathered without a branch, in their order. */
        size_t from = 0, to = len;
        while (a[from] < high)
            from++;
        while (a[to - 1] < high)
            to--;
        float *t = top.get();
        size_t k = 0;
        for (size_t i = from; i < to; i++) {
            t[k] = a[i];
            k += a[i] >= high;
        }
        const bool isFlat = k >= kMinWidth && (double)k >= kFlat * (double)wide;
        uint32_t c = 0;
        if (isFlat) {
            constexpr float full = (float)kAlawTop / 32768;
            for (size_t j = 0; j < k; j++)
                c += rule == Clipped::kByStep ? alawClips(sign * t[j] * kAlawScale) : t[j] >= full;
        }
        /* The median: the value at k / 2 of the top in order. */
        float med;
        if (k == 1)
            med = t[0];
        else if (k == 2)
            med = std::max(t[0], t[1]);
        else if (k == 3)
            med = std::max(std::min(t[0], t[1]), std::min(std::max(t[0], t[1]), t[2]));
        else {
            std::nth_element(t, t + k / 2, t + k);
            med = t[k / 2];
        }
        const int b = bin(med);
        all[b]++;
        if (isFlat) {
            flat[b]++;
            samples[b] += k;
            clipped[b] += c;
            if (tops)
                tops->push_back({humpStart + from, humpStart + to, b});
        }
    }
    humpLen = 0;
    humpMax = 0;
    tooLong = false;
}

FlatPeaks::Result FlatPeaks::finish()
{
    endHump();
    sign = 0;
    Result r;
    int ref = -1;
    for (int b = 0, seen = 0; b < kBins && ref < 0; b++)
        if ((seen += (int)all[b]) >= kLoudest)
            ref = b;
    if (ref < 0)
        return r;
    const int lowest = std::min(ref + kNearBins, kBins - 1);
    uint64_t cluster = 0;
    for (int b = 0; b <= lowest; b++) {
        uint64_t c = 0;
        for (int k = b; k < b + kClusterBins && k <= lowest; k++)
            c += flat[k];
        cluster = std::max(cluster, c);
    }
    if (cluster < kMinPeaks)
        return r;
    for (int b = 0; b <= lowest; b++) {
        r.peaks += flat[b];
        r.samples += samples[b] - clipped[b];
    }
    r.lowestBin = lowest;
    return r;
}

}  // namespace wvecore
