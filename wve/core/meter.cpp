/* The meter's envelope, activity counts and the level they give. */
#include "meter.h"

#include <algorithm>
#include <cmath>

#include "clip.h"

namespace wvecore {

namespace {

constexpr double kTime = 0.03, kMargin = 15.9;
constexpr double kEndsTime = 0.01;   /* the ends' smoother */
/* A start transient: reached within kEarly of the stream's start and left
   within kShortest of it. */
constexpr double kEarly = 0.005, kShortest = 0.08;
constexpr uint64_t kNone = ~(uint64_t)0;

}  // namespace

Meter::Meter(double rate)
    : g(std::exp(-1 / (rate * kTime))), ge(std::exp(-1 / (rate * kEndsTime))), band(rate), noise(rate),
      hang((uint64_t)std::lround(kHangSeconds * rate)), early((uint64_t)std::lround(kEarly * rate)),
      shortest((uint64_t)std::lround(kShortest * rate)),
      firstAt(kBins, kNone), lastAt(kBins, kNone),
      /* Ten time constants: what the backward smoother misses of the
         samples beyond a block is below -60 dB. */
      block((size_t)std::ceil(10 * kEndsTime * rate) + 1)
{
    for (int j = 0; j < kThresholds; j++) {
        thr[j] = std::ldexp(1.0, j - (kThresholds - 1));
        act[j] = 0;
        gapFrom[j] = kNone;
        reached[j] = 0;
    }
    reached[kThresholds] = 0;
    mag.reserve(3 * block);
}

/* The least value of bin b: bin(edge(b)) == b. */
double Meter::edge(int b)
{
    return std::exp2((double)(b - kBinsPerOctave * (kOctaves - 4)) / kBinsPerOctave);
}

int Meter::bin(double v)
{
    int b = (int)std::floor(std::log2(v) * kBinsPerOctave) + kBinsPerOctave * (kOctaves - 4);
    return std::min(std::max(b, 0), kBins - 1);
}

void Meter::feed(const float *x, size_t count)
{
    const double k = 1 - g, ke = 1 - ge;
    if (count && !band.started())
        band.start(x[0]);
    /* The band's filters in the loop's own copy, so that their state
       stays in registers beside the envelopes'. */
    TelephoneBand bp = band;
    for (size_t i = 0; i < count; i++, n++) {
        const double v = x[i], a = std::fabs(v);
        energy += v * v;
        sum += v;
        peak = std::max(peak, a);
        clipped += alawClips(x[i] * kAlawScale);
        p = g * p + k * a;
        q = g * q + k * p;
        /* The thresholds the envelope reaches are the lowest reach; it
           moves slowly, so reach moves by steps. A threshold counts the samples it
           is reached and, after each, up to hang samples of hang-over. */
        const int was = reach;
        while (reach < kThresholds && q >= thr[reach])
            reach++;
        while (reach > 0 && q < thr[reach - 1])
            reach--;
        for (int j = was; j < reach; j++)   /* reached again: the hang-over of the gap */
            if (gapFrom[j] != kNone)
                act[j] += std::min(n - gapFrom[j], hang);
        for (int j = reach; j < was; j++)
            gapFrom[j] = n;
        reached[reach]++;
        const double y = bp.step(v);
        noise.add(y);
        const double ya = std::fabs(y);
        e = ge * e + ke * ya;
        if (e >= nextUp && e > 0) {   /* a bin not reached before */
            for (int b = bin(e); binMax < b;)
                firstAt[(size_t)++binMax] = n;
            nextUp = edge(binMax + 1);
        }
        /* A transient at the very start that the envelope leaves again
           sooner than any syllable, such as a resampler's ringing where the
           input starts off zero, is not the speech's start: the bins it
           alone reached are free to be reached again. */
        if (n < shortest && binMax >= 0 && firstAt[(size_t)binMax] < early && e < edge(binMax)) {
            const int now = e > 0 ? bin(e) : -1;
            while (binMax > now && firstAt[(size_t)binMax] < early)
                firstAt[(size_t)binMax--] = kNone;
            nextUp = binMax >= 0 ? edge(binMax + 1) : 0;
        }
        mag.push_back((float)ya);
        if (mag.size() >= 3 * block)
            backward(2 * block);
    }
    band = bp;
}

/* Runs the backward smoother over the samples held and records the bins
   of the first upto of them. At the end of the stream nothing follows, so
   the smoother's zero start is exact there. */
void Meter::backward(size_t upto)
{
    const double k = 1 - ge;
    double bp = 0, next = 0;
    int topBin = -1;
    for (size_t i = mag.size(); i-- > 0;) {
        bp = ge * bp + k * mag[i];
        if (i < upto && bp >= next && bp > 0) {
            /* Later blocks come later: they override the bins they reach. */
            for (int b = bin(bp); topBin < b;)
                lastAt[(size_t)++topBin] = magStart + i;
            next = edge(topBin + 1);
        }
    }
    mag.erase(mag.begin(), mag.begin() + (ptrdiff_t)upto);
    magStart += upto;
}

Levels Meter::finish()
{
    backward(mag.size());
    const double floorDb = noise.finish();
    /* Each threshold's count: the samples that reach it, the hang-over of
       the gaps closed, and of the gap still open at the end. */
    uint64_t above = 0;
    for (int j = kThresholds - 1; j >= 0; j--) {
        above += reached[j + 1];
        act[j] += above;
        if (j >= reach && gapFrom[j] != kNone)
            act[j] += std::min(n - gapFrom[j], hang);
    }
    Levels l;
    l.samples = n;
    l.clipped = clipped;
    if (n == 0)
        return l;
    l.dc = sum / (double)n;
    l.energy = energy > 0;
    if (!l.energy)
        return l;
    l.rmsDb = 10 * std::log10(energy / (double)n);
    l.peakDb = 20 * std::log10(peak);

    /* The distance of each threshold's active level from the threshold
       falls as the threshold rises; the level lies where it is 15.9 dB. */
    double asl = l.rmsDb, prevD = 0, prevT = 0;
    bool found = false, any = false;
    for (int j = 0; j < kThresholds && act[j] > 0; j++) {
        const double t = 20 * std::log10(thr[j]);
        const double d = 10 * std::log10(energy / (double)act[j]) - t;
        if (d < kMargin) {
            if (any) {   /* between the threshold before and this one */
                const double at = prevT + (prevD - kMargin) / (prevD - d) * (t - prevT);
                asl = at + kMargin;
            }
            found = true;   /* !any: every distance below the margin, active throughout */
            break;
        }
        prevD = d, prevT = t, any = true;
    }
    if (!found && any)   /* above the top threshold still: its active level */
        asl = prevT + prevD;
    l.active = true;
    l.activeDb = asl;
    l.activity = std::min(1.0, std::pow(10.0, (l.rmsDb - asl) / 10));

    l.noiseDb = floorDb;
    l.snrDb = asl - floorDb;

    const double endsDb = std::max({floorDb + kEndsAboveNoiseDb, asl - kEndsBelowDb, kEndsFloorDb});
    const int b = bin(std::pow(10.0, endsDb / 20));
    if (firstAt[(size_t)b] == kNone || lastAt[(size_t)b] == kNone) {   /* never reached: all of it */
        l.first = 0;
        l.last = n - 1;
    } else {
        l.speech = true;
        l.first = firstAt[(size_t)b];
        l.last = std::max(lastAt[(size_t)b], l.first);
    }
    l.lead = l.first;
    l.trail = n - 1 - l.last;
    return l;
}

}  // namespace wvecore
