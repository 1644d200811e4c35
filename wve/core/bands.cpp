#include "bands.h"

#include "kernel.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace wvecore {

namespace {

constexpr size_t kHalf = BandMeter::kFrame / 2;   /* the complex transform's length */

/* What every frame uses: the window, the twiddles of the complex
   transform and those that split its result into the real one's, each as
   its cosine and sine. */
struct Tables {
    double window[BandMeter::kFrame];
    double twRe[kHalf], twIm[kHalf];   /* a stage of half h: h + j, j < h */
    double spRe[kHalf], spIm[kHalf];
    unsigned reversed[kHalf];
    Tables()
    {
        for (size_t i = 0; i < BandMeter::kFrame; i++)
            window[i] = 0.5 - 0.5 * std::cos(2 * M_PI * (double)i / BandMeter::kFrame);
        for (size_t h = 1; h < kHalf; h *= 2)
            for (size_t j = 0; j < h; j++) {
                twRe[h + j] = std::cos(M_PI * (double)j / (double)h);
                twIm[h + j] = -std::sin(M_PI * (double)j / (double)h);
            }
        for (size_t k = 0; k < kHalf; k++) {
            spRe[k] = std::cos(2 * M_PI * (double)k / BandMeter::kFrame);
            spIm[k] = -std::sin(2 * M_PI * (double)k / BandMeter::kFrame);
        }
        unsigned bits = 0;
        while ((1u << bits) < kHalf)
            bits++;
        for (unsigned i = 0; i < kHalf; i++) {
            unsigned r = 0;
            for (unsigned b = 0; b < bits; b++)
                r |= ((i >> b) & 1u) << (bits - 1 - b);
            reversed[i] = r;
        }
    }
};

const Tables &tables()
{
    static const Tables t;
    return t;
}

/* The power of each bin 0 .. kFrame/2 of the real sequence y (kFrame
   samples): the sequence taken as kHalf complex values z, their
   transform Z, then split into the even and odd samples' spectra E and O,
   X[k] = E[k] + w^k O[k], E[k] = (Z[k] + conj Z[-k]) / 2,
   O[k] = (Z[k] - conj Z[-k]) / 2i. */
#if defined(__GNUC__)
#define BANDS_INLINE inline __attribute__((always_inline))
#else
#define BANDS_INLINE inline
#endif

/* One butterfly of a stage: a at i, b at i + half, twiddle c - js. */
BANDS_INLINE void butterfly(double *re, double *im, size_t i, size_t half, double c, double s)
{
    double *ar = re + i, *ai = im + i, *br = ar + half, *bi = ai + half;
    const double vr = *br * c - *bi * s, vi = *br * s + *bi * c;
    *br = *ar - vr;
    *bi = *ai - vi;
    *ar += vr;
    *ai += vi;
}

BANDS_INLINE void spectrumLoop(const Tables &t, const double *y, double *power)
{
    double re[kHalf], im[kHalf];
    for (size_t i = 0; i < kHalf; i++) {
        re[t.reversed[i]] = y[2 * i];
        im[t.reversed[i]] = y[2 * i + 1];
    }
    /* The stages of halves 1 and 2 written out, the loop over a group's
       butterflies being too short to be one; then the others, whose loops
       run on vectors. */
    {
        const double c = t.twRe[1], s = t.twIm[1];
        for (size_t at = 0; at < kHalf; at += 2)
            butterfly(re, im, at, 1, c, s);
    }
    {
        const double c0 = t.twRe[2], s0 = t.twIm[2], c1 = t.twRe[3], s1 = t.twIm[3];
        for (size_t at = 0; at < kHalf; at += 4) {
            butterfly(re, im, at, 2, c0, s0);
            butterfly(re, im, at + 1, 2, c1, s1);
        }
    }
    for (size_t half = 4; half < kHalf; half *= 2) {
        const double *c = t.twRe + half, *s = t.twIm + half;
        for (size_t at = 0; at < kHalf; at += 2 * half) {
            double *ar = re + at, *ai = im + at, *br = ar + half, *bi = ai + half;
            for (size_t j = 0; j < half; j++) {
                const double vr = br[j] * c[j] - bi[j] * s[j], vi = br[j] * s[j] + bi[j] * c[j];
                br[j] = ar[j] - vr;
                bi[j] = ai[j] - vi;
                ar[j] += vr;
                ai[j] += vi;
            }
        }
    }
    /* Bin k from Z[k] and Z[kHalf - k]; bins 0 and kHalf from Z[0]. */
    auto bin = [&](size_t k, size_t p, size_t q) {
        const double er = 0.5 * (re[p] + re[q]), ei = 0.5 * (im[p] - im[q]);
        const double orr = 0.5 * (im[p] + im[q]), oi = -0.5 * (re[p] - re[q]);
        const double xr = er + t.spRe[k] * orr - t.spIm[k] * oi, xi = ei + t.spRe[k] * oi + t.spIm[k] * orr;
        return xr * xr + xi * xi;
    };
    power[0] = bin(0, 0, 0);
    for (size_t k = 1; k < kHalf; k++)
        power[k] = bin(k, k, kHalf - k);
    {
        const double er = 0.5 * (re[0] + re[0]), ei = 0.5 * (im[0] - im[0]);
        const double orr = 0.5 * (im[0] + im[0]), oi = -0.5 * (re[0] - re[0]);
        const double xr = er - orr, xi = ei - oi;
        power[kHalf] = xr * xr + xi * xi;
    }
}

/* The transform's loops built for the plain instruction set and for AVX2,
   the same arithmetic in the same order (no fused multiply-add), so the
   same powers. */
void spectrumPlain(const Tables &t, const double *y, double *power) { spectrumLoop(t, y, power); }
#if defined(__x86_64__) && defined(__GNUC__)
__attribute__((target("avx2"))) void spectrumAvx2(const Tables &t, const double *y, double *power)
{
    spectrumLoop(t, y, power);
}
#endif

void powerSpectrum(const double *y, double *power)
{
#if defined(__x86_64__) && defined(__GNUC__)
    static const bool wide = processorHasAvx2();
    if (wide) {
        spectrumAvx2(tables(), y, power);
        return;
    }
#endif
    spectrumPlain(tables(), y, power);
}

}  // namespace

double BandEnergies::edgeDb() const
{
    return edge > 0 ? std::max(kFloorDb, 10 * std::log10(edge / speech)) : kFloorDb;
}

double BandEnergies::rumbleDb() const
{
    return rumble > 0 ? std::max(kFloorDb, 10 * std::log10(rumble / speech)) : kFloorDb;
}

namespace {

/* What a rate's bins give each band: of each bin's power, the part in
   the rumble, the speech band and the edge, and the bins each band takes
   a part of. */
struct Shares {
    double share[3][kHalf + 1];
    size_t from[3], to[3];
    explicit Shares(double rate)
    {
        /* Bin k stands for the frequencies k - 1/2 .. k + 1/2 bins (the
           top one up to half the rate alone), and gives each band the part
           of them that lies in it. */
        const double edges[4] = {0, BandMeter::kRumbleHz, BandMeter::kSpeechLowHz, BandMeter::kSpeechHighHz};
        const double bins = (double)BandMeter::kFrame / rate, top = (double)kHalf;
        for (size_t k = 0; k <= kHalf; k++) {
            const double lo = std::max(0.0, (double)k - 0.5), hi = std::min(top, (double)k + 0.5);
            auto part = [&](double a, double b) { return std::max(0.0, std::min(hi, b) - std::max(lo, a)) / (hi - lo); };
            share[0][k] = part(edges[0], edges[1] * bins);
            share[1][k] = part(edges[2] * bins, edges[3] * bins);
            share[2][k] = part(edges[3] * bins, top);
        }
        /* The bins each band takes a part of (the DC bin none). */
        for (int b = 0; b < 3; b++) {
            from[b] = kHalf + 1;
            to[b] = 1;
            for (size_t k = 1; k <= kHalf; k++)
                if (share[b][k] > 0) {
                    from[b] = std::min(from[b], k);
                    to[b] = k + 1;
                }
        }
    }
};

}  // namespace

BandMeter::BandMeter(double rate)
{
    auto take = [this](const Shares &s) {
        std::memcpy(share, s.share, sizeof share);
        std::memcpy(from, s.from, sizeof from);
        std::memcpy(to, s.to, sizeof to);
    };
    /* 8000 Hz, the rate of every meter of check's and convert's: made once. */
    if (rate == 8000) {
        static const Shares at8000(8000);
        take(at8000);
    } else
        take(Shares(rate));
    tables();
}

void BandMeter::feed(const float *x, size_t n)
{
    while (n) {
        const size_t k = std::min(n, kFrame - fill);
        std::memcpy(buf + fill, x, k * sizeof *x);
        fill += k;
        x += k;
        n -= k;
        if (fill == kFrame) {
            frame();
            fill = 0;
        }
    }
}

/* The frame of the fill samples in buf, under a window as long as they
   are (the whole frame but at the end of a stream), into the sums. */
void BandMeter::frame()
{
    const Tables &t = tables();
    double y[kFrame];
    const double *w = t.window;
    if (fill < kFrame) {
        /* The last frame's window, kept for the next stream of the thread,
           which most often ends as long a frame after its last whole one. */
        struct Short {
            size_t fill = 0;
            double w[kFrame];
        };
        thread_local Short own;
        if (own.fill != fill) {
            for (size_t i = 0; i < fill; i++)
                own.w[i] = 0.5 - 0.5 * std::cos(2 * M_PI * (double)i / (double)fill);
            own.fill = fill;
        }
        w = own.w;
    }
    /* Four sums, so that the additions need not wait on each other: sum
       r takes the terms i % 4 == r, written out four at a time so that
       the sums stay in registers. */
    double sw[4] = {}, swx[4] = {};
    size_t i = 0;
    for (; i + 4 <= fill; i += 4)
        for (size_t r = 0; r < 4; r++) {
            sw[r] += w[i + r];
            swx[r] += w[i + r] * buf[i + r];
        }
    for (; i < fill; i++) {
        sw[i % 4] += w[i];
        swx[i % 4] += w[i] * buf[i];
    }
    const double wsum = sw[0] + sw[1] + sw[2] + sw[3];
    const double mean = wsum > 0 ? (swx[0] + swx[1] + swx[2] + swx[3]) / wsum : 0;
    for (size_t i = 0; i < fill; i++)
        y[i] = w[i] * (buf[i] - mean);
    for (size_t i = fill; i < kFrame; i++)
        y[i] = 0;
    double power[kHalf + 1];
    powerSpectrum(y, power);
    /* Bins 1 .. kHalf - 1 stand for their negative twins too. */
    power[kHalf] /= 2;
    for (int b = 0; b < 3; b++) {
        double part[4] = {};   /* as above: part r takes the bins k % 4 == r */
        const double *sh = share[b];
        size_t k = from[b];
        for (; k < to[b] && k % 4; k++)
            part[k % 4] += power[k] * sh[k];
        for (; k + 4 <= to[b]; k += 4)
            for (size_t r = 0; r < 4; r++)
                part[r] += power[k + r] * sh[k + r];
        for (; k < to[b]; k++)
            part[k % 4] += power[k] * sh[k];
        (b == 0 ? sum.rumble : b == 1 ? sum.speech : sum.edge) += 2 * (part[0] + part[1] + part[2] + part[3]);
    }
}

BandEnergies BandMeter::finish()
{
    /* What the last frame left: the samples past its end, or a stream
       shorter than a frame. */
    if (fill > 0)
        frame();
    return sum;
}

}  // namespace wvecore
