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
    /* Of levels as close (within a thousandth of a dB), the lower gain:
       where the limiter holds the level, more gain only limits more. */
    const double e = std::fabs(levelDb - target), was = std::fabs(best.level - target);
    if (points.size() == 1 || e < was - 1e-3 || (e < was + 1e-3 && gainDb < best.gain))
        best = points.back();
    triedMost |= gainDb >= most;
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
    /* A step along the slope of the last two tries (1 dB a dB at first,
       within a tenth and twice that) ... */
    double slope = 1;
    if (points.size() >= 2) {
        const Point &prev = points[points.size() - 2];
        if (last.gain != prev.gain)
            slope = (last.level - prev.level) / (last.gain - prev.gain);
        slope = std::min(std::max(slope, 0.1), 2.0);
    }
    double g = last.gain + err / slope;
    /* ... kept inside the gains tried either side of the target, halving
       it where the step would leave it. */
    const Point *lo = nullptr, *hi = nullptr;
    for (const Point &p : points) {
        if (p.level < target && (!lo || p.gain > lo->gain))
            lo = &p;
        if (p.level > target && (!hi || p.gain < hi->gain))
            hi = &p;
    }
    if (lo && hi && hi->gain > lo->gain && !(g > lo->gain && g < hi->gain))
        g = (lo->gain + hi->gain) / 2;
    g = std::min(g, most);
    if (std::fabs(g - last.gain) < 1e-4)
        return false;
    gainDb = g;
    return true;
}

bool GainSearch::held() const
{
    return triedMost && best.level < target - kToleranceDb;
}

}  // namespace wvecore
