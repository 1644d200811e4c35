#include "prepare.h"
#include "input.h"
#include "numbers.h"
#include "options.h"
#include "resampled.h"
#include "tool.h"

#include <cmath>
#include <cstdlib>

#include "core/highpass.h"
#include "core/limiter.h"
#include "core/meter.h"
#include "core/trim.h"

using namespace wvecore;

namespace wvetool {

const std::vector<OptSpec> kShapeSpecs = {{0, "highpass", true}, {0, "trim", false}, {0, "lead", true},
                                          {0, "tail", true},     {0, "level", true}, {0, "peak", true}};

namespace {

constexpr uint64_t kFade = 80;   /* 10 ms */

}  // namespace

int parseShapeOptions(const Args &a, bool gain, bool exact, ShapeOptions &o)
{
    std::string err;
    if (const std::string *v = a.last("highpass"))
        if (!parseDecimal("--highpass", *v, {"a frequency", 1, 3000, " Hz"}, o.highpass, err))
            return usageError("convert", err);
    o.trim = a.has("trim");
    for (auto key : {"lead", "tail"})
        if (const std::string *v = a.last(key)) {
            if (!o.trim)
                return usageError("convert", std::string("--") + key + " goes with --trim");
            if (!parseDecimal(std::string("--") + key, *v, {"a number of seconds", 0, 3600},
                              key[0] == 'l' ? o.lead : o.tail, err))
                return usageError("convert", err);
        }
    if (const std::string *v = a.last("level")) {
        if (!parseDecimal("--level", *v, {"a number of dB", -100, 0}, o.target, err))
            return usageError("convert", err);
        o.level = true;
    }
    if (const std::string *v = a.last("peak")) {
        if (!o.level)
            return usageError("convert", "--peak goes with --level");
        if (!parseDecimal("--peak", *v, {"a number of dB", -40, 0}, o.peak, err))
            return usageError("convert", err);
    }
    if (o.level && gain)
        return usageError("convert", "--level sets the gain itself; it cannot go with --gain");
    if (o.any() && exact)
        return usageError("convert", "--exact is sndpack's conversion; --highpass, --trim and --level cannot go with it");
    return kGoOn;
}

Shaper::Shaper() = default;
Shaper::~Shaper() = default;

bool Shaper::start(Input &in, const ShapeOptions &o, std::string &err)
{
    opt = o;
    if (o.highpass > 0) {
        hp.reset(new HighPass);
        hp->start(o.highpass, 8000);
    }
    if (!o.trim && !o.level)
        return true;
    HighPass first;
    if (o.highpass > 0)
        first.start(o.highpass, 8000);
    Meter m(8000);
    std::vector<float> buf;
    ReadCounts counts;   /* the conversion's own pass counts them for the line */
    if (!readResampled(in, [&](const float *x, size_t k) {
            buf.assign(x, x + k);
            if (o.highpass > 0)
                first.run(buf.data(), k);
            m.feed(buf.data(), k);
            return true;
        }, counts, err))
        return false;
    const Levels l = m.finish();
    if (!rewind(in, err))
        return false;
    summary.found = l.active;
    summary.levelDb = l.activeDb;
    if (o.trim && l.active) {
        const Cut c = cutPoints(l.samples, l.first, l.last, (uint64_t)std::llround(o.lead * 8000),
                                (uint64_t)std::llround(o.tail * 8000));
        trimmer.reset(new Trimmer(c, l.samples, kFade));
        padBefore = c.padBefore;
        padAfter = c.padAfter;
        summary.trimmed = true;
        summary.kept = c.padBefore + (c.to - c.from) + c.padAfter;
    }
    if (o.level) {
        summary.leveled = true;
        summary.gainDb = l.active ? o.target - l.activeDb : 0;
        gain = (float)std::pow(10.0, summary.gainDb / 20);
        limiter.reset(new Limiter(8000, std::pow(10.0, o.peak / 20)));
    }
    return true;
}

/* The gain and the limiter. */
bool Shaper::leveled(const float *v, size_t n, const Take &take)
{
    if (!limiter)
        return take(v, n);
    out.resize(n);
    for (size_t i = 0; i < n; i++)
        out[i] = v[i] * gain;
    const size_t k = limiter->feed(out.data(), n, out.data());
    return k == 0 || take(out.data(), k);
}

bool Shaper::silence(uint64_t n, const Take &take)
{
    const std::vector<float> zero(4096, 0.0f);
    for (; n; ) {
        const size_t k = n < zero.size() ? (size_t)n : zero.size();
        if (!leveled(zero.data(), k, take))
            return false;
        n -= k;
    }
    return true;
}

bool Shaper::feed(const float *v, size_t n, const Take &take)
{
    if (padBefore) {
        if (!silence(padBefore, take))
            return false;
        padBefore = 0;
    }
    work.assign(v, v + n);
    if (hp)
        hp->run(work.data(), n);
    if (trimmer)
        n = trimmer->feed(work.data(), n, work.data());
    return n == 0 || leveled(work.data(), n, take);
}

bool Shaper::finish(const Take &take)
{
    if (padBefore && !silence(padBefore, take))
        return false;
    padBefore = 0;
    if (padAfter && !silence(padAfter, take))
        return false;
    if (!limiter)
        return true;
    out.resize(limiter->delay());
    const size_t k = limiter->finish(out.data());
    summary.limited = limiter->touched();
    return k == 0 || take(out.data(), k);
}

}  // namespace wvetool
