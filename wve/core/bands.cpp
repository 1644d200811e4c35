#include "bands.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstring>

namespace wvecore {

namespace {

using cplx = std::complex<double>;
constexpr size_t kHalf = BandMeter::kFrame / 2;   /* the complex transform's length */

/* What every frame uses: the window, the twiddles of the complex
   transform and those that split its result into the real one's. */
struct Tables {
    double window[BandMeter::kFrame];
    cplx twiddle[kHalf / 2];
    cplx split[kHalf];
    unsigned reversed[kHalf];
    Tables()
    {
        for (size_t i = 0; i < BandMeter::kFrame; i++)
            window[i] = 0.5 - 0.5 * std::cos(2 * M_PI * (double)i / BandMeter::kFrame);
        for (size_t k = 0; k < kHalf / 2; k++)
            twiddle[k] = std::polar(1.0, -2 * M_PI * (double)k / kHalf);
        for (size_t k = 0; k < kHalf; k++)
            split[k] = std::polar(1.0, -2 * M_PI * (double)k / BandMeter::kFrame);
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
   samples): the sequence taken as kHalf complex values, their transform,
   then split into the even and odd samples' spectra. */
void powerSpectrum(const double *y, double *power)
{
    const Tables &t = tables();
    cplx z[kHalf];
    for (size_t i = 0; i < kHalf; i++)
        z[t.reversed[i]] = cplx(y[2 * i], y[2 * i + 1]);
    for (size_t len = 2; len <= kHalf; len *= 2) {
        const size_t step = kHalf / len;
        for (size_t at = 0; at < kHalf; at += len)
            for (size_t j = 0; j < len / 2; j++) {
                const cplx u = z[at + j], v = z[at + j + len / 2] * t.twiddle[j * step];
                z[at + j] = u + v;
                z[at + j + len / 2] = u - v;
            }
    }
    for (size_t k = 0; k <= kHalf; k++) {
        const cplx a = z[k % kHalf], b = std::conj(z[(kHalf - k) % kHalf]);
        const cplx even = 0.5 * (a + b), odd = cplx(0, -0.5) * (a - b);
        const cplx x = k < kHalf ? even + t.split[k] * odd : even - odd;
        power[k] = std::norm(x);
    }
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

BandMeter::BandMeter(double rate)
{
    /* Bin k stands for the frequencies k - 1/2 .. k + 1/2 bins (the top
       one up to half the rate alone), and gives each band the part of
       them that lies in it. */
    const double edges[4] = {0, kRumbleHz, kSpeechLowHz, kSpeechHighHz};
    const double bins = (double)kFrame / rate, top = (double)kHalf;
    for (size_t k = 0; k <= kHalf; k++) {
        const double lo = std::max(0.0, (double)k - 0.5), hi = std::min(top, (double)k + 0.5);
        auto part = [&](double a, double b) { return std::max(0.0, std::min(hi, b) - std::max(lo, a)) / (hi - lo); };
        share[0][k] = part(edges[0], edges[1] * bins);
        share[1][k] = part(edges[2] * bins, edges[3] * bins);
        share[2][k] = part(edges[3] * bins, top);
    }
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
            std::memmove(buf, buf + kHop, (kFrame - kHop) * sizeof *buf);
            fill = kFrame - kHop;
        }
    }
}

/* The frame of the fill samples in buf, under a window as long as they
   are (the whole frame but at the end of a stream), into the sums. */
void BandMeter::frame()
{
    const Tables &t = tables();
    double w[kFrame], y[kFrame] = {};
    if (fill == kFrame)
        std::memcpy(w, t.window, sizeof w);
    else
        for (size_t i = 0; i < fill; i++)
            w[i] = 0.5 - 0.5 * std::cos(2 * M_PI * (double)i / (double)fill);
    double sw = 0, swx = 0;
    for (size_t i = 0; i < fill; i++) {
        sw += w[i];
        swx += w[i] * buf[i];
    }
    const double mean = sw > 0 ? swx / sw : 0;
    for (size_t i = 0; i < fill; i++)
        y[i] = w[i] * (buf[i] - mean);
    double power[kHalf + 1];
    powerSpectrum(y, power);
    /* Bins 1 .. kHalf - 1 stand for their negative twins too. */
    for (size_t k = 1; k <= kHalf; k++) {
        const double p = power[k] * (k < kHalf ? 2 : 1);
        sum.rumble += p * share[0][k];
        sum.speech += p * share[1][k];
        sum.edge += p * share[2][k];
    }
    frames++;
}

BandEnergies BandMeter::finish()
{
    /* What the last frame left: the samples past its end, with those of
       its second half before them, or a stream shorter than a frame. */
    if (frames == 0 ? fill > 0 : fill > kFrame - kHop)
        frame();
    return sum;
}

}  // namespace wvecore
