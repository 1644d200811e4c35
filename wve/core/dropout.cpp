/* The dropout detector's frames, stretches and verdict. */
#include "dropout.h"

#include <algorithm>
#include <cmath>

namespace wvecore {

namespace {

/* A frame of one value at most this far from zero is digital silence:
   zeros, or the idle byte (+-16 of 32768 decoded). */
constexpr double kIdle = 1.0 / 1024;

}  // namespace

DropoutDetector::DropoutDetector(double rate) : frameLen(std::max<size_t>(1, (size_t)std::lround(rate / 1000)))
{
    kept.reserve(kKept);
}

void DropoutDetector::feed(const float *x, size_t count)
{
    /* A frame's part at a time, its sum and flatness in the loop's own
       variables. */
    while (count) {
        const size_t m = std::min(count, frameLen - inFrame);
        size_t i = 0;
        if (inFrame == 0) {
            firstValue = x[0];
            acc += (double)x[0] * x[0];
            i = 1;
        }
        const float first = firstValue;
        double a = acc;
        bool same = flat;
        for (; i < m; i++) {
            const float v = x[i];
            same = same && v == first;
            a += (double)v * v;
        }
        acc = a;
        flat = same;
        inFrame += m;
        x += m;
        count -= m;
        if (inFrame == frameLen)
            frame();
    }
}

void DropoutDetector::frame()
{
    const uint64_t at = n;
    const double e = acc;
    const bool silent = flat && std::fabs(firstValue) <= kIdle;
    n += inFrame;
    acc = 0;
    inFrame = 0;
    flat = true;

    if (pending) {
        pendingSum += e;
        if (++pendingFrames == (unsigned)kEdgeMs) {
            done.exit = pendingSum / (double)(kEdgeMs * frameLen);
            keep(done);
            pending = false;
        }
    }
    if (open) {
        if (silent || e < threshold) {
            cur.end = n;
        } else {
            open = false;
            done = cur;
            pending = true;
            pendingFrames = 1;
            pendingSum = e;
        }
    } else if (!pending && ringFill == (unsigned)kEdgeMs) {
        /* (None begins in the exit edge of the last: its frames are in the ring.) */
        double before = 0;
        for (double r : ring)
            before += r;
        const double fall = std::pow(10.0, -kFallDb / 10) * before / kEdgeMs;
        if (silent || e < fall) {
            open = true;
            cur = {at, n, before / (double)(kEdgeMs * frameLen), 0};
            threshold = 10 * fall;   /* 10 dB of hysteresis: the waveform's own swing */
        }
    }
    ring[ringAt] = e;
    ringAt = (ringAt + 1) % (unsigned)kEdgeMs;
    ringFill = std::min(ringFill + 1, (unsigned)kEdgeMs);
}

/* Into the kept stretches; when they are full, the one with the lowest
   edge gives way, since it is the least likely to be a dropout. */
void DropoutDetector::keep(const Stretch &s)
{
    if (s.end - s.first < (uint64_t)kMinMs * frameLen)
        return;
    if (kept.size() < kKept) {
        kept.push_back(s);
        return;
    }
    auto low = [](const Stretch &t) { return std::min(t.entry, t.exit); };
    auto it = std::min_element(kept.begin(), kept.end(),
                               [&](const Stretch &a, const Stretch &b) { return low(a) < low(b); });
    if (low(*it) < low(s)) {
        kept.erase(it);
        kept.push_back(s);
    }
}

std::vector<Dropout> DropoutDetector::finish(double activeDb, uint64_t speechFirst, uint64_t speechLast)
{
    /* A stretch open at the end, or one whose exit edge is cut short, is
       not inside the speech. */
    std::vector<Dropout> out;
    const double near = std::pow(10.0, (activeDb - kNearDb) / 10);
    for (const Stretch &s : kept)
        if (s.first > speechFirst && s.end <= speechLast && s.entry >= near && s.exit >= near)
            out.push_back({s.first, s.end});
    std::sort(out.begin(), out.end(), [](const Dropout &a, const Dropout &b) { return a.first < b.first; });
    return out;
}

}  // namespace wvecore
