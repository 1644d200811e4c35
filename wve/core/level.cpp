#include "level.h"

#include <algorithm>
#include <cmath>

#include "alaw.h"
#include "clip.h"
#include "count.h"

namespace wvecore {

void WrittenMeter::feed(const float *x, size_t n)
{
    while (n) {
        const size_t k = std::min(n, sizeof buf / sizeof buf[0]);
        for (size_t i = 0; i < k; i++)
            buf[i] = (float)(alawDecode(alawStep(x[i] * kAlawScale).byte) / 32768.0);
        meter.feed(buf, k);
        made += k;
        x += k;
        n -= k;
    }
}

Levels WrittenMeter::finish()
{
    const float idle = (float)(alawDecode(kSilenceByte) / 32768.0);
    std::fill(std::begin(buf), std::end(buf), idle);
    for (uint64_t left = roundedCount(made) - made; left;) {
        const size_t k = (size_t)std::min<uint64_t>(left, sizeof buf / sizeof buf[0]);
        meter.feed(buf, k);
        left -= k;
    }
    return meter.finish();
}

GainSearch::GainSearch(double targetDb, double firstGainDb, double maxGainDb)
    : target(targetDb), first(std::min(firstGainDb, maxGainDb)), most(maxGainDb)
{
}

void GainSearch::tried(double gainDb, double levelDb)
{
    if (!std::isfinite(levelDb))   /* nothing measurable: far too quiet */
        levelDb = -1000;
    points.push_back({gainDb, levelDb});
    if (points.size() == 1 || std::fabs(levelDb - target) < std::fabs(best.level - target))
        best = points.back();
}

bool GainSearch::next(double &gainDb) const
{
    if (points.empty()) {
        gainDb = first;
        return true;
    }
    const Point last = points.back();
    const double err = target - last.level;
    if (std::fabs(err) <= kToleranceDb || (int)points.size() >= kMaxTries)
        return false;
    if (err > 0 && last.gain >= most)
        return false;
    /* The nearest gains below and above the target tried so far. */
    const Point *lo = nullptr, *hi = nullptr;
    for (const Point &p : points) {
        if (p.level < target && (!lo || p.gain > lo->gain))
            lo = &p;
        if (p.level > target && (!hi || p.gain < hi->gain))
            hi = &p;
    }
    double g;
    if (lo && hi && hi->gain > lo->gain) {
        g = lo->gain + (target - lo->level) / (hi->level - lo->level) * (hi->gain - lo->gain);
        /* Not at the bracket's ends, where it would stay. */
        const double inset = 0.05 * (hi->gain - lo->gain);
        g = std::min(std::max(g, lo->gain + inset), hi->gain - inset);
    } else {
        double slope = 1;
        if (points.size() >= 2) {
            const Point &prev = points[points.size() - 2];
            if (last.gain != prev.gain)
                slope = (last.level - prev.level) / (last.gain - prev.gain);
            slope = std::min(std::max(slope, 0.1), 2.0);
        }
        g = last.gain + err / slope;
    }
    g = std::min(g, most);
    if (std::fabs(g - last.gain) < 1e-4)
        return false;
    gainDb = g;
    return true;
}

bool GainSearch::held() const
{
    return !points.empty() && best.gain >= most && best.level < target - kToleranceDb;
}

}  // namespace wvecore
