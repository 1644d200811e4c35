/* Flat humps, and their cluster near the sound's loudest. */
#include "flatpeaks.h"

#include <algorithm>
#include <cmath>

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

}  // namespace

FlatPeaks::FlatPeaks(Clipped r, std::vector<Top> *t) : rule(r), tops(t)
{
    hump.reserve(kMaxHump);
    top.reserve(kMaxHump);
}

int FlatPeaks::bin(double v)
{
    const int b = (int)std::floor((20 - 20 * std::log10(v)) / kBinDb);
    return std::min(std::max(b, 0), kBins - 1);
}

void FlatPeaks::feed(const float *x, size_t k)
{
    for (size_t i = 0; i < k; i++, n++) {
        const float v = x[i];
        const int s = v > 0 ? 1 : v < 0 ? -1 : 0;
        if (s != sign) {
            endHump();
            sign = s;
            humpStart = n;
        }
        if (!s)
            continue;
        if (hump.size() < kMaxHump)
            hump.push_back(std::fabs(v));
        else
            tooLong = true;
    }
}

void FlatPeaks::endHump()
{
    const size_t len = hump.size();
    if (sign && !tooLong && len) {
        const float *a = hump.data();
        const float m = *std::max_element(a, a + len);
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
    hump.clear();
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
