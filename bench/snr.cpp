/* The quality measure of wve convert: a decoded conversion held against a
   reference resampling of the same input, both 8000 Hz mono raw 32-bit
   float files. Over 50 ms windows (400 samples) of the reference, each at
   its best positive gain and a fractional lag of the decoded signal
   (windowed-sinc interpolation, steps of 1/20 sample within 2 samples of
   the lag that matches the whole signals best), SNR = reference energy /
   energy of the difference. Prints the median and the quartiles over the
   windows whose level is within 40 dB of the loudest window's.

   usage: snr REF.f32 TEST.f32
          snr --alaw REF.f32     the reference through the +-2048 scale and
                                 the A-law step and back (the A-law limit)
   Built by bench/quality with the conversion core's headers. */
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "core/alaw.h"
#include "core/clip.h"

namespace {

std::vector<double> load(const char *path)
{
    std::vector<double> v;
    FILE *f = std::fopen(path, "rb");
    if (!f) {
        std::perror(path);
        std::exit(2);
    }
    float b[4096];
    size_t n;
    while ((n = std::fread(b, sizeof b[0], 4096, f)) > 0)
        v.insert(v.end(), b, b + n);
    std::fclose(f);
    return v;
}

constexpr int kTaps = 16;   /* each side */

/* y at the fractional position t, windowed sinc. */
double at(const std::vector<double> &y, double t)
{
    const long i0 = (long)std::floor(t);
    const double fr = t - (double)i0;
    double s = 0;
    for (long k = -kTaps + 1; k <= kTaps; k++) {
        long i = i0 + k;
        if (i < 0 || i >= (long)y.size())
            continue;
        double x = (double)k - fr;
        double sinc = x == 0 ? 1 : std::sin(M_PI * x) / (M_PI * x);
        double w = 0.5 + 0.5 * std::cos(M_PI * x / (kTaps + 1));
        s += y[(size_t)i] * sinc * w;
    }
    return s;
}

}  // namespace

int main(int argc, char **argv)
{
    if (argc == 3 && std::strcmp(argv[1], "--alaw") == 0) {
        std::vector<double> r = load(argv[2]);
        for (double x : r) {
            float o = (float)wvecore::alawDecode(wvecore::alawStep((float)(x * 2048)).byte) / 32768.0f;
            std::fwrite(&o, sizeof o, 1, stdout);
        }
        return 0;
    }
    if (argc != 3) {
        std::fprintf(stderr, "usage: snr REF.f32 TEST.f32 | snr --alaw REF.f32 > OUT.f32\n");
        return 2;
    }
    const std::vector<double> x = load(argv[1]), y = load(argv[2]);
    const size_t n = std::min(x.size(), y.size());
    /* The whole signals' best integer lag, within 50 samples. */
    long lag = 0;
    double best = -1e300;
    for (long l = -50; l <= 50; l++) {
        double s = 0;
        for (size_t i = 0; i < n; i++) {
            long j = (long)i + l;
            if (j >= 0 && j < (long)y.size())
                s += x[i] * y[(size_t)j];
        }
        if (s > best)
            best = s, lag = l;
    }
    const size_t win = 400;
    std::vector<double> energy;
    for (size_t s = 0; s + win <= n; s += win) {
        double e = 0;
        for (size_t i = 0; i < win; i++)
            e += x[s + i] * x[s + i];
        energy.push_back(e);
    }
    if (energy.empty()) {
        std::fprintf(stderr, "snr: shorter than one window\n");
        return 2;
    }
    const double loudest = *std::max_element(energy.begin(), energy.end());
    std::vector<double> snrs;
    std::vector<double> yw(win);
    for (size_t w = 0; w < energy.size(); w++) {
        if (energy[w] < loudest * 1e-4 || energy[w] == 0)
            continue;
        const size_t s = w * win;
        double bestSnr = -1e300;
        for (int step = -40; step <= 40; step++) {
            const double tau = (double)lag + step / 20.0;
            double xy = 0, yy = 0;
            for (size_t i = 0; i < win; i++) {
                yw[i] = at(y, (double)(s + i) + tau);
                xy += x[s + i] * yw[i];
                yy += yw[i] * yw[i];
            }
            const double g = yy > 0 && xy > 0 ? xy / yy : 0;
            double err = 0;
            for (size_t i = 0; i < win; i++) {
                const double d = x[s + i] - g * yw[i];
                err += d * d;
            }
            const double snr = err > 0 ? 10 * std::log10(energy[w] / err) : 200;
            bestSnr = std::max(bestSnr, snr);
        }
        snrs.push_back(bestSnr);
    }
    std::sort(snrs.begin(), snrs.end());
    auto q = [&](double f) { return snrs[(size_t)((double)(snrs.size() - 1) * f + 0.5)]; };
    std::printf("median %.1f dB  quartiles %.1f %.1f  windows %zu  lag %ld\n", q(0.5), q(0.25), q(0.75),
                snrs.size(), lag);
    return 0;
}
