#include "prepare.h"
#include "input.h"
#include "options.h"
#include "tool.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

#include "core/highpass.h"
#include "core/level.h"
#include "core/limiter.h"
#include "core/meter.h"
#include "io.h"
#include "numbers.h"
#include "resampled.h"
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

/* The first pass's 8000 Hz samples as read, for the measurement after it
   and the gain's tries: in memory up to kInMemory samples, beyond that in
   an unnamed scratch file, so that an input of any length needs no more
   memory. */
class Shaper::Kept {
public:
    Kept() = default;
    Kept(const Kept &) = delete;
    Kept &operator=(const Kept &) = delete;
    ~Kept()
    {
        if (fd >= 0)
            close(fd);
    }

    bool take(const float *x, size_t n, std::string &err)
    {
        mem.insert(mem.end(), x, x + n);
        return (fd < 0 ? mem.size() <= kInMemory : mem.size() < kBlock) || spill(err);
    }
    /* Everything take is where each finds it. */
    bool end(std::string &err) { return fd < 0 || mem.empty() || spill(err); }

    /* Hands every sample kept to take, in order. */
    bool each(const std::function<bool(const float *, size_t)> &take, std::string &err) const
    {
        if (fd < 0) {
            for (size_t i = 0; i < mem.size(); i += kBlock)
                if (!take(mem.data() + i, std::min(kBlock, mem.size() - i)))
                    return false;
            return true;
        }
        std::vector<float> buf(kBlock);
        for (uint64_t at = 0; at < filed;) {
            const size_t want = (size_t)std::min<uint64_t>(kBlock, filed - at) * sizeof(float);
            size_t got = 0;
            while (got < want) {
                const ssize_t r = preadSome(fd, (char *)buf.data() + got, want - got, at * sizeof(float) + got);
                if (r <= 0) {
                    err = std::string("cannot read back the samples kept for --level: ") +
                          (r < 0 ? std::strerror(errno) : "the scratch file ends early");
                    return false;
                }
                got += (size_t)r;
            }
            if (!take(buf.data(), want / sizeof(float)))
                return false;
            at += want / sizeof(float);
        }
        return true;
    }

private:
    static constexpr size_t kInMemory = (size_t)1 << 18, kBlock = (size_t)1 << 14;

    bool spill(std::string &err)
    {
        if (fd < 0) {
            std::string name = scratchDirectory() + "/wve-level-XXXXXX";
            fd = mkstemp(&name[0]);
            if (fd < 0) {
                err = std::string("cannot keep the samples for --level: ") + std::strerror(errno);
                return false;
            }
            unlink(name.c_str());
        }
        if (!writeAll(fd, mem.data(), mem.size() * sizeof(float))) {
            err = std::string("cannot keep the samples for --level: ") + std::strerror(errno);
            return false;
        }
        const bool first = filed == 0;
        filed += mem.size();
        mem.clear();
        if (first) {   /* the memory of the samples held until now back */
            mem.shrink_to_fit();
            mem.reserve(kBlock);
        }
        return true;
    }

    std::vector<float> mem;
    int fd = -1;
    uint64_t filed = 0;   /* samples in the file */
};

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
    Kept kept;
    const size_t startSamples = (size_t)std::lround(DcBlocker::kStartSeconds * 8000);
    std::vector<float> buf, starts;
    ReadCounts counts;   /* the conversion's own pass counts them for the line */
    /* Without --level the first pass measures as it reads; with it, it
       keeps what it reads, and the DC removal, which starts from the
       value the input starts at, comes after. */
    if (!readResampled(in, [&](const float *x, size_t k) {
            if (o.level) {
                starts.insert(starts.end(), x, x + std::min(k, startSamples - starts.size()));
                return kept.take(x, k, err);
            }
            buf.assign(x, x + k);
            if (o.highpass > 0)
                first.run(buf.data(), k);
            m.feed(buf.data(), k);
            return true;
        }, counts, err))
        return false;
    if (!kept.end(err))
        return false;
    if (o.level) {
        dcFrom = DcBlocker::startOf(starts.data(), starts.size());
        arm(0);
        if (!kept.each([&](const float *x, size_t k) {
                m.feed(filtered(x, k), k);
                return true;
            }, err))
            return false;
    }
    const Levels l = m.finish();
    if (!rewind(in, err))
        return false;
    summary.found = l.active;
    summary.levelDb = l.activeDb;
    inputSamples = l.samples;
    if (o.trim && l.active) {
        cut = cutPoints(l.samples, l.first, l.last, (uint64_t)std::llround(o.lead * 8000),
                        (uint64_t)std::llround(o.tail * 8000));
        cutting = true;
        summary.trimmed = true;
        summary.kept = cut.padBefore + (cut.to - cut.from) + cut.padAfter;
    }
    if (o.level) {
        summary.leveled = true;
        summary.targetDb = o.target;
        summary.gainDb = 0;
        if (l.active && !findGain(kept, l, err))
            return false;
    }
    arm(summary.gainDb);
    return true;
}

/* The gain whose written file is at the target: tried on the samples
   kept, through the rest of the preparation, the A-law step and the
   fill, each try a pass over them (GainSearch). The limiter lowers the
   level where it acts; a try at a higher gain corrects for it, up to the
   gain that lifts the highest sample kLimiterTakesDb above the ceiling. */
bool Shaper::findGain(const Kept &kept, const Levels &in, std::string &err)
{
    arm(0);
    double top = 0;   /* the highest sample of what goes to the gain */
    if (!kept.each([&](const float *x, size_t k) {
            x = filtered(x, k);
            if (trimmer) {
                cutOut.resize(k);
                k = trimmer->feed(x, k, cutOut.data());
                x = cutOut.data();
            }
            for (size_t i = 0; i < k; i++)
                top = std::max(top, (double)std::fabs(x[i]));
            return true;
        }, err))
        return false;
    const double most = top > 0 ? opt.peak + kLimiterTakesDb - 20 * std::log10(top) : 0;
    GainSearch search(opt.target, opt.target - in.activeDb, most);
    for (double g; search.next(g);) {
        arm(g);
        WrittenMeter written;
        const Take take = [&](const float *x, size_t k) {
            written.feed(x, k);
            return true;
        };
        if (!kept.each([&](const float *x, size_t k) { return feed(x, k, take); }, err) || !finish(take))
            return false;
        const Levels w = written.finish();
        search.tried(g, w.active ? w.activeDb : -HUGE_VAL);
    }
    summary.gainDb = search.gainDb();
    summary.levelDb = search.levelDb();
    summary.held = search.held();
    return true;
}

/* The filters, the trim, the gain and the limiter made afresh for a pass
   at gainDb. */
void Shaper::arm(double gainDb)
{
    if (opt.level)
        dc.reset(new DcBlocker(8000, dcFrom));
    if (opt.highpass > 0) {
        hp.reset(new HighPass);
        hp->start(opt.highpass, 8000);
    }
    if (cutting) {
        trimmer.reset(new Trimmer(cut, inputSamples, kFade));
        padBefore = cut.padBefore;
        padAfter = cut.padAfter;
    }
    if (opt.level) {
        gain = (float)std::pow(10.0, gainDb / 20);
        limiter.reset(new Limiter(8000, std::pow(10.0, opt.peak / 20)));
    }
}

/* The DC removal and the high-pass of the next samples, in work. */
const float *Shaper::filtered(const float *v, size_t n)
{
    work.assign(v, v + n);
    if (dc)
        dc->run(work.data(), n);
    if (hp)
        hp->run(work.data(), n);
    return work.data();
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

/* The padding before, the trim, the gain and the limiter, of samples
   filtered already. */
bool Shaper::cutAndLevel(const float *v, size_t n, const Take &take)
{
    if (padBefore) {
        if (!silence(padBefore, take))
            return false;
        padBefore = 0;
    }
    if (trimmer) {
        cutOut.resize(n);
        n = trimmer->feed(v, n, cutOut.data());
        v = cutOut.data();
    }
    return n == 0 || leveled(v, n, take);
}

bool Shaper::feed(const float *v, size_t n, const Take &take)
{
    return cutAndLevel(filtered(v, n), n, take);
}

bool Shaper::finish(const Take &take)
{
    if (padBefore && !silence(padBefore, take))
        return false;
    padBefore = 0;
    if (padAfter && !silence(padAfter, take))
        return false;
    padAfter = 0;
    if (!limiter)
        return true;
    out.resize(limiter->delay());
    const size_t k = limiter->finish(out.data());
    summary.limited = limiter->touched();
    return k == 0 || take(out.data(), k);
}

}  // namespace wvetool
