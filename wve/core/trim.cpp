/*
 * Turns a speech range into a cut, then passes the stream through it, fading only where input was
 * really removed; padding is counted here but never written.
 */
#include "trim.h"

#include <algorithm>
#include <cmath>

namespace wvecore {

Cut cutPoints(uint64_t n, uint64_t first, uint64_t last, uint64_t lead, uint64_t tail)
{
    Cut c;
    // Empty input gets no padding either; n - 1 below would wrap.
    if (n == 0)
        return c;
    last = std::min(last, n - 1);
    first = std::min(first, last);
    // Compared first because the unsigned difference would wrap: first 10 with lead 20 gives from
    // 0, padBefore 10.
    c.from = first >= lead ? first - lead : 0;
    c.padBefore = lead - (first - c.from);
    const uint64_t after = n - 1 - last;
    c.to = last + 1 + std::min(after, tail);
    c.padAfter = tail - (c.to - last - 1);
    return c;
}

Trimmer::Trimmer(const Cut &c, uint64_t n, uint64_t fade) : cut(c)
{
    const uint64_t kept = c.to - c.from;
    // At most half the kept samples, so the two fades never overlap.
    fade = std::min(fade, kept / 2);
    fadeIn = c.from > 0 ? fade : 0;
    fadeOut = c.to < n ? fade : 0;
}

size_t Trimmer::feed(const float *in, size_t n, float *out)
{
    size_t k = 0;
    // at carries on across calls, so block sizes don't matter.
    for (size_t i = 0; i < n; i++, at++) {
        if (at < cut.from || at >= cut.to)
            continue;
        double v = in[i];
        const uint64_t fromStart = at - cut.from, toEnd = cut.to - 1 - at;
        /* Raised-cosine halves, sampled at the middle of each step. */
        if (fromStart < fadeIn)
            v *= 0.5 - 0.5 * std::cos(M_PI * ((double)fromStart + 0.5) / (double)fadeIn);
        if (toEnd < fadeOut)
            v *= 0.5 - 0.5 * std::cos(M_PI * ((double)toEnd + 0.5) / (double)fadeOut);
        out[k++] = (float)v;
    }
    return k;
}

}  // namespace wvecore
