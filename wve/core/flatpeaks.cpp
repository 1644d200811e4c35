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
    const double e = t.edge[low], d = (double)v;
    if (std::fabs(d - e) <= 1e-9 * e || std::fabs(d - t.edge[low + 1]) <= 1e-9 * e)
        return exactBin(d);
    const int b = d <= e ? low : low - 1;
    return std::min(std::max(b, 0), kBins - 1);
}

FlatPeaks::FlatPeaks(Clipped r, std::vector<Top> *t) : rule(r), tops(t)
{
    binCells();
    hump.resize(kMaxHump);
    top.reserve(kMaxHump);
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
            float *a = hump.data() + humpLen, m = humpMax;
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
    if (sign && !tooLong && len) {
        const float *a = hump.data();
        const float m = humpMax;
        if (m >= kLeast) {
            const float high = (float)(kTop * m), side = (float)(kSide * m);
            constexpr float full = (float)kAlawTop / 32768;
            size_t wide = 0, from = len, to = 0;
            uint32_t c = 0;
            top.clear();
            for (size_t i = 0; i < len; i++) {
                wide += a[i] >= side;
                if (a[i] >= high) {
                    top.push_back(a[i]);
                    from = std::min(from, i);
                    to = i + 1;
                    c += rule == Clipped::kByStep ? alawClips(sign * a[i] * kAlawScale) : a[i] >= full;
                }
            }
            std::nth_element(top.begin(), top.begin() + top.size() / 2, top.end());
            const int b = bin(top[top.size() / 2]);
            all[b]++;
            if (top.size() >= kMinWidth && (double)top.size() >= kFlat * (double)wide) {
                flat[b]++;
                samples[b] += top.size();
                clipped[b] += c;
                if (tops)
                    tops->push_back({humpStart + from, humpStart + to, b});
            }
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
