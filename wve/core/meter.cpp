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

namespace {

/* The edges of the bins, and of the sixteenths of an octave, each
   computed once as the formula gives it. */
struct MeterTables {
    static constexpr int kBins = 640, kPerOctave = 16, kBottom = 16 * 36;
    double edge[kBins + 1];
    double sixteenth[kPerOctave + 1];   /* 2^(t / 16), 1 .. 2 */
    MeterTables()
    {
        for (int b = 0; b <= kBins; b++)
            edge[b] = std::exp2((double)(b - kBottom) / kPerOctave);
        for (int t = 0; t <= kPerOctave; t++)
            sixteenth[t] = std::exp2((double)t / kPerOctave);
    }
};

const MeterTables &meterTables()
{
    static const MeterTables t;
    return t;
}

int exactBin(double v)
{
    const int b = (int)std::floor(std::log2(v) * MeterTables::kPerOctave) + MeterTables::kBottom;
    return std::min(std::max(b, 0), MeterTables::kBins - 1);
}

}  // namespace

Meter::Meter(double rate)
    : g(std::exp(-1 / (rate * kTime))), ge(std::exp(-1 / (rate * kEndsTime))), band(rate), noise(rate),
      hang((uint64_t)std::lround(kHangSeconds * rate)), early((uint64_t)std::lround(kEarly * rate)),
      shortest((uint64_t)std::lround(kShortest * rate)),
      firstAt(kBins, kNone), lastAt(kBins, kNone), later(kBins),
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
    mag.resize(5 * block);
    static_assert(kBins == MeterTables::kBins && kBinsPerOctave == MeterTables::kPerOctave &&
                      kBinsPerOctave * (kOctaves - 4) == MeterTables::kBottom,
                  "the tables are the meter's bins");
    meterTables();
}

/* The least value of bin b: bin(edge(b)) == b. */
double Meter::edge(int b)
{
    return meterTables().edge[b];
}

/* floor(16 log2 v) from v's exponent and the sixteenth of an octave its
   mantissa lies in; a mantissa within a trillionth of a sixteenth's edge,
   where the formula's rounding decides, takes the formula itself. */
int Meter::bin(double v)
{
    const MeterTables &t = meterTables();
    int ex;
    const double m = 2 * std::frexp(v, &ex);   /* 1 .. 2 */
    int j = 0;
    for (int k = 1; k < kBinsPerOctave; k++)
        j += m >= t.sixteenth[k];
    if (std::fabs(m - t.sixteenth[j]) <= 1e-12 || std::fabs(m - t.sixteenth[j + 1]) <= 1e-12)
        return exactBin(v);
    const int b = kBinsPerOctave * (ex - 1) + j + kBinsPerOctave * (kOctaves - 4);
    return std::min(std::max(b, 0), kBins - 1);
}

void Meter::feed(const float *x, size_t count)
{
    if (count && !band.started())
        band.start(x[0]);
    /* Pieces that end where the backward smoother is due, and where the
       start's transient can no longer be left. */
    while (count) {
        size_t m = std::min(count, 5 * block - magLen);
        if (n < shortest) {
            m = (size_t)std::min<uint64_t>(m, shortest - n);
            run<true>(x, m);
        } else
            run<false>(x, m);
        x += m;
        count -= m;
        if (magLen >= 5 * block)
            backwardTwice(3 * block, 2 * block);
    }
}

/* The samples' part of feed, its state in the loop's own variables, so
   that it stays in registers rather than go through memory from one
   sample to the next. Early: the samples lie within the first shortest of
   the stream. */
template <bool Early>
void Meter::run(const float *x, size_t count)
{
    /* What depends on no other sample, in a loop of its own that the
       compiler runs on vectors. */
    float top = 0;
    uint64_t clips = 0;
    for (size_t i = 0; i < count; i++) {
        top = std::max(top, std::fabs(x[i]));
        clips += alawClips(x[i] * kAlawScale);
    }
    peak = std::max(peak, (double)top);
    clipped += clips;

    const double k = 1 - g, ke = 1 - ge;
    double p_ = p, q_ = q, e_ = e, energy_ = energy, sum_ = sum, up = nextUp;
    uint64_t n_ = n;
    int reach_ = reach, most = binMax;
    float *mg = mag.data() + magLen;
    double ne = noise.pending();   /* the noise floor's stretch under way */
    uint64_t left = noise.left();
    uint64_t stay = 0;   /* samples at reach_ not yet in reached */
    band.each(x, count, [&](size_t i, double y) {
        const double v = x[i], a = std::fabs(v);
        energy_ += v * v;
        sum_ += v;
        p_ = g * p_ + k * a;
        q_ = g * q_ + k * p_;
        /* The thresholds the envelope reaches are the lowest reach; it
           moves slowly, so reach moves by steps. A threshold counts the samples it
           is reached and, after each, up to hang samples of hang-over. */
        const int was = reach_;
        while (reach_ < kThresholds && q_ >= thr[reach_])
            reach_++;
        while (reach_ > 0 && q_ < thr[reach_ - 1])
            reach_--;
        if (reach_ != was) {
            reached[was] += stay;
            stay = 0;
            for (int j = was; j < reach_; j++)   /* reached again: the hang-over of the gap */
                if (gapFrom[j] != kNone)
                    act[j] += std::min(n_ - gapFrom[j], hang);
            for (int j = reach_; j < was; j++)
                gapFrom[j] = n_;
        }
        stay++;
        ne += y * y;
        if (--left == 0) {
            noise.closeWith(ne);
            ne = 0;
            left = noise.left();
        }
        const double ya = std::fabs(y);
        e_ = ge * e_ + ke * ya;
        if (e_ >= up && e_ > 0) {   /* a bin not reached before */
            for (int b = bin(e_); most < b;)
                firstAt[(size_t)++most] = n_;
            up = edge(most + 1);
        }
        /* A transient at the very start that the envelope leaves again
           sooner than any syllable, such as a resampler's ringing where the
           input starts off zero, is not the speech's start: the bins it
           alone reached are free to be reached again. */
        if (Early && most >= 0 && firstAt[(size_t)most] < early && e_ < edge(most)) {
            const int now = e_ > 0 ? bin(e_) : -1;
            while (most > now && firstAt[(size_t)most] < early)
                firstAt[(size_t)most--] = kNone;
            up = most >= 0 ? edge(most + 1) : 0;
        }
        mg[i] = (float)ya;
        n_++;
    });
    reached[reach_] += stay;
    noise.keep(ne, noise.left() - left);
    p = p_, q = q_, e = e_, energy = energy_, sum = sum_, nextUp = up;
    n = n_;
    reach = reach_, binMax = most;
    magLen += count;
}

/* Runs the backward smoother over the first len samples held and
   records the bins of the first upto of them, which it then drops. At the
   end of the stream nothing follows, so the smoother's zero start is exact
   there; elsewhere it starts a block past the samples it records (ten of
   its time constants: what it misses of the samples beyond is below
   -60 dB). */
void Meter::backward(size_t len, size_t upto)
{
    const double k = 1 - ge;
    double bp = 0, next = 0;
    int topBin = -1;
    for (size_t i = len; i-- > 0;) {
        bp = ge * bp + k * mag[i];
        if (i < upto && bp >= next && bp > 0) {
            /* Later blocks come later: they override the bins they reach. */
            for (int b = bin(bp); topBin < b;)
                lastAt[(size_t)++topBin] = magStart + i;
            next = edge(topBin + 1);
        }
    }
    drop(upto);
}

/* Two runs of backward side by side: over blocks 0 .. 2 of those held,
   recording the first two, and over the lenB samples from block 2 on,
   recording the first uptoB of them, which then go too. They are the runs
   that backward(3 * block, 2 * block) and backward(lenB, uptoB) make one
   after the other, but their additions no longer wait on each other's.
   The second's bins override the first's. */
void Meter::backwardTwice(size_t lenB, size_t uptoB)
{
    const double k = 1 - ge;
    const size_t len = 3 * block, upto = 2 * block;
    const float *a = mag.data(), *c = mag.data() + upto;
    double pa = 0, pc = 0, nextA = 0, nextC = 0;
    int topA = -1, topC = -1;
    for (size_t i = len; i-- > 0;) {
        pa = ge * pa + k * a[i];
        if (i < upto && pa >= nextA && pa > 0) {
            for (int b = bin(pa); topA < b;)
                lastAt[(size_t)++topA] = magStart + i;
            nextA = edge(topA + 1);
        }
        if (i < lenB) {
            pc = ge * pc + k * c[i];
            if (i < uptoB && pc >= nextC && pc > 0) {
                for (int b = bin(pc); topC < b;)
                    later[(size_t)++topC] = magStart + upto + i;
                nextC = edge(topC + 1);
            }
        }
    }
    std::copy(later.begin(), later.begin() + (topC + 1), lastAt.begin());
    drop(upto + uptoB);
}

/* The first upto samples held are done with. */
void Meter::drop(size_t upto)
{
    std::copy(mag.begin() + (ptrdiff_t)upto, mag.begin() + (ptrdiff_t)magLen, mag.begin());
    magLen -= upto;
    magStart += upto;
}

Levels Meter::finish()
{
    if (magLen >= 3 * block)
        backwardTwice(magLen - 2 * block, magLen - 2 * block);
    else
        backward(magLen, magLen);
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
