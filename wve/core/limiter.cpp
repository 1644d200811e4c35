/* The limiter's peak detection and gain. */
#include "limiter.h"

#include <algorithm>
#include <cmath>

namespace wvecore {

namespace {

/* What the detector may miss of a true peak, kept as a margin. */
constexpr double kMarginDb = 0.02;

/* A gain below this (-0.01 dB) counts as the limiter's touch; the release
   takes long to come back the last hundredth of a dB. */
const double kTouched = std::pow(10.0, -0.01 / 20);

}  // namespace

double Limiter::aimFor(double ceil)
{
    /* The segment of the ceiling on the step's scale (+-2048): its step
       is 2 below 64 and doubles with each segment above, to 64 from 1024
       on; the nearest code lies within half a step. */
    const double v = std::min(ceil * 2048.0, 2047.0);
    double step = 2;
    for (double top = 64; v >= top && step < 64; top *= 2)
        step *= 2;
    return (ceil - step / 2 / 2048.0) * std::pow(10.0, -kMarginDb / 20);
}

Limiter::Limiter(double rate, double ceil, double lookahead, double release)
    : target(aimFor(ceil)),
      rel(1 - std::exp(-1 / (rate * release))), look(std::max<size_t>(1, (size_t)std::lround(lookahead * rate)))
{
    uint64_t size = 1;
    while (size < 2 * (uint64_t)(kSide + look) + 8)
        size <<= 1;
    mask = size - 1;
    xs.assign((size_t)(2 * size), 0.0f);
    hold.assign(look, 1.0);
    sum = (double)look;
    mins.reserve(look + 1);
}

/* Takes one sample; gives one when the look-ahead is full. */
bool Limiter::step(float x, float &o)
{
    xs[(size_t)(in & mask)] = x;
    xs[(size_t)(in & mask) + (size_t)(mask + 1)] = x;
    in++;
    if (in < (uint64_t)kSide + 1)
        return false;
    /* The peak of the stretch from sample m to m + 1, the samples on each
       side known. */
    const uint64_t m = in - 1 - kSide;
    /* Before the first sample the ring holds zeros; the window starts
       kSide - 1 before m (mod the ring's size), and the copy makes it
       contiguous. A stretch whose coarse peak cannot reach the aim needs
       no gain, its coarse peak standing for it. */
    const float *w = xs.data() + (size_t)((m + 1 - kSide) & mask) + (kSide - 1);
    double pk = truepeak::coarse(w);
    if (pk * truepeak::kCoarseSlack >= target)
        pk = truepeak::fine(w);
    /* Sample m bounds both stretches it ends. */
    const double need = std::max(pk, lastPeak);
    lastPeak = pk;
    const double r = need > target ? target / need : 1.0;
    /* The least required gain over the last look samples. */
    while (mins.size() > minHead && mins.back().second >= r)
        mins.pop_back();
    mins.emplace_back(m, r);
    while (mins[minHead].first + look <= m)
        minHead++;
    if (minHead > look) {
        mins.erase(mins.begin(), mins.begin() + (ptrdiff_t)minHead);
        minHead = 0;
    }
    const double least = mins[minHead].second;
    /* Back up smoothly, never above the minimum. */
    held = std::min(least, held + (least - held) * rel);
    if (least - held < 1e-6)   /* back: the release would approach it for ever */
        held = least;
    /* The mean of look held gains: each held gain covers sample m - look + 1,
       so the mean does too, and it ramps instead of stepping. */
    const size_t slot = (size_t)(m % look);
    sum += held - hold[slot];
    hold[slot] = held;
    if (m + 1 < look)
        return false;
    if (m % 4096 == 0) {   /* no drift of the running sum */
        sum = 0;
        for (double h : hold)
            sum += h;
    }
    const double gain = std::min(1.0, sum / (double)look);
    const uint64_t j = m + 1 - look;
    double y = at(j) * gain;
    bool touch = gain < kTouched;
    if (std::fabs(y) > target) {
        y = y > 0 ? target : -target;
        touch = true;
    }
    touchedCount += touch;
    o = (float)y;
    return true;
}

size_t Limiter::feed(const float *src, size_t n, float *dst)
{
    size_t k = 0;
    for (size_t i = 0; i < n; i++) {
        inputs++;
        if (step(src[i], dst[k]))
            k++;
    }
    out += k;
    return k;
}

size_t Limiter::finish(float *dst)
{
    size_t k = 0;
    while (out < inputs) {
        float o;
        if (step(0.0f, o)) {
            dst[k++] = o;
            out++;
        }
    }
    return k;
}

}  // namespace wvecore
