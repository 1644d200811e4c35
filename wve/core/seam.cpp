/* The loop seam's predictor and its errors at the joints. */
#include "seam.h"

#include <algorithm>
#include <cmath>

namespace wvecore {

LoopSeam::LoopSeam(double rate) : win(std::max<size_t>(4, (size_t)std::lround(rate * kWindowMs / 1000)))
{
    head.reserve(win);
    tail.assign(win, 0.0f);
    quiet.assign(win, 0.0f);
}

void LoopSeam::push(float v)
{
    tail[tailAt] = v;
    if (++tailAt == win)
        tailAt = 0;
    tailN++;
}

void LoopSeam::feed(const float *x, size_t count)
{
    for (size_t i = 0; i < count && n + i < win; i++)
        head.push_back(x[i]);
    n += count;
    /* The block's last sound; the idle values after it continue the run
       (or begin one). Only the last win samples before the run matter. */
    size_t last = count;
    while (last > 0 && std::fabs(x[last - 1]) <= kIdle)
        last--;
    if (last > 0) {
        /* The run so far was sound after all, then the block up to its
           last sound: into the tail, no more of them than it holds. */
        const size_t fromBlock = std::min(last, win);
        const size_t fromRun = (size_t)std::min<uint64_t>(run, win - fromBlock);
        for (size_t j = 0; j < fromRun; j++)
            push(quiet[(quietAt + win - fromRun + j) % win]);
        for (size_t j = last - fromBlock; j < last; j++)
            push(x[j]);
        run = 0;
    }
    for (size_t j = last; j < count; j++) {
        if (run < 2)
            runFirst[run] = x[j];
        quiet[quietAt] = x[j];
        if (++quietAt == win)
            quietAt = 0;
        run++;
    }
}

namespace {

/* x[i] ~ a1 x[i-1] + a2 x[i-2], fitted to each of the stretches given
   (never across one's bounds). */
struct Predictor {
    double a1 = 0, a2 = 0;
    double s11 = 0, s12 = 0, s22 = 0, r1 = 0, r2 = 0;
    void add(const std::vector<double> &x)
    {
        for (size_t i = 2; i < x.size(); i++) {
            s11 += x[i - 1] * x[i - 1];
            s12 += x[i - 1] * x[i - 2];
            s22 += x[i - 2] * x[i - 2];
            r1 += x[i] * x[i - 1];
            r2 += x[i] * x[i - 2];
        }
    }
    void solve()
    {
        const double det = s11 * s22 - s12 * s12;
        if (det > 1e-12 * (s11 * s22) && det > 0) {
            a1 = (r1 * s22 - r2 * s12) / det;
            a2 = (r2 * s11 - r1 * s12) / det;
        } else if (s11 > 0) {   /* one direction only: the first order */
            a1 = r1 / s11;
        }
    }
    double next(double x1, double x2) const { return a1 * x1 + a2 * x2; }
};

/* The largest error over the count samples after the joint in seq, which
   holds the samples before it and from at on those after it. */
double jointError(const Predictor &p, const std::vector<double> &seq, size_t at, size_t count)
{
    double worst = 0;
    for (size_t i = at; i < at + count && i < seq.size(); i++)
        if (i >= 2)
            worst = std::max(worst, std::fabs(seq[i] - p.next(seq[i - 1], seq[i - 2])));
    return worst;
}

}  // namespace

double LoopSeam::finish(uint64_t silence, float idle) const
{
    if (tailN == 0)   /* nothing, or one idle value throughout */
        return kQuietDb;
    /* The end in order, and the start: each the whole sound when it is
       shorter than a window. */
    const size_t tn = (size_t)std::min<uint64_t>(tailN, win);
    std::vector<double> end(tn), start(head.begin(), head.end());
    for (size_t i = 0; i < tn; i++)
        end[i] = tail[(tailAt + win - tn + i) % win];
    double peak = 0;
    for (double v : end)
        peak = std::max(peak, std::fabs(v));
    for (double v : start)
        peak = std::max(peak, std::fabs(v));
    Predictor p;
    p.add(end);
    p.add(start);
    p.solve();
    double err = 0;
    /* What plays between the end and the start: the idle run, then the
       header's silence; its first two samples and its last two. */
    const uint64_t between = run + silence;
    auto betweenAt = [&](uint64_t i) -> double {
        if (i >= run)
            return idle;
        if (i < 2)
            return runFirst[i];
        return quiet[(size_t)((quietAt + win - (run - i) % win) % win)];
    };
    if (between == 0) {
        std::vector<double> seq = end;
        seq.insert(seq.end(), start.begin(), start.end());
        err = jointError(p, seq, end.size(), 2);
    } else {
        /* The end into the silence, and the silence into the start, each
           by the sample after it: the step there. (The sample after that
           holds the motion the sound had, which a tone that stops or
           starts where it crosses zero has too.) */
        std::vector<double> out = end, in;
        for (uint64_t i = 0; i < std::min<uint64_t>(between, 2); i++)
            out.push_back(betweenAt(i));
        err = jointError(p, out, end.size(), 1);
        for (uint64_t i = between - std::min<uint64_t>(between, 2); i < between; i++)
            in.push_back(betweenAt(i));
        if (in.size() < 2)   /* one sample of silence: the end before it */
            in.insert(in.begin(), end.back());
        const size_t at = in.size();
        in.insert(in.end(), start.begin(), start.end());
        err = std::max(err, jointError(p, in, at, 1));
    }
    if (peak <= 0 || err <= 0)
        return kQuietDb;
    return std::max(kQuietDb, 20 * std::log10(err / peak));
}

}  // namespace wvecore
