// The block kernels side by side: the time per output sample of each
// kernel this processor has, on the benchmark's signal (wavgen/wavgen.h)
// at every accepted rate and both sample sizes, converted in blocks of
// 8192 input bytes with the carry-over between them, as sndpack does. The
// kernels' outputs are compared byte for byte; the exit status is 1 when
// one differs from the scalar kernel's.
//
// usage: bench-kernels [SECONDS [RUNS]]   (default 60 s of signal, 15 runs)
// Each figure is the fastest of the runs, the least disturbed by other
// work on the machine.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/kernel.h"
#include "core/step.h"
#include "wavgen.h"

using namespace wvecore;

namespace {

typedef std::vector<uint8_t> Bytes;

Bytes signal(uint32_t rate, unsigned bytes, uint32_t seconds)
{
    Bytes b;
    uint32_t seed = WAVGEN_SEED;
    for (uint64_t i = 0; i < (uint64_t)rate * seconds; i++) {
        uint8_t s[2];
        unsigned n = wavgenBytes(wavgenSample(i, rate, &seed), 8 * bytes, s);
        b.insert(b.end(), s, s + n);
    }
    return b;
}

// Converts data in blocks of 8192 bytes behind the carried samples, into
// all (room for one byte a sample); returns the number of output bytes.
size_t convert(BlockKernel k, const Step &st, const Bytes &data, Bytes &all)
{
    static uint8_t in[8192 + 64];
    uint8_t *q = all.data();
    size_t held = 0;
    int32_t d = 0;

    for (size_t at = 0; at < data.size();) {
        const size_t n = data.size() - at < 8192 ? data.size() - at : 8192;
        std::memcpy(in + held, data.data() + at, n);
        at += n;
        const uint8_t *p = in, *pE = in + held + n - (held + n) % st.bytes;
        q = k(p, pE, q, d, st);
        held = (size_t)(in + held + n - p);
        std::memmove(in, p, held);
    }
    return (size_t)(q - all.data());
}

}  // namespace

int main(int argc, char **argv)
{
    const uint32_t seconds = argc > 1 ? (uint32_t)atoi(argv[1]) : 60;
    const int runs = argc > 2 ? atoi(argv[2]) : 15;
    const struct {
        uint32_t rate;
        unsigned bytes;
    } cases[] = {{44100, 2}, {44100, 1}, {22050, 2}, {22050, 1}, {11025, 2},
                 {11025, 1}, {22000, 2}, {22000, 1}, {11000, 2}, {11000, 1}};
    int status = 0;

    {   /* half a second of work first: the processor comes up to speed */
        Step st{};
        makeStep(st, 44100, 2);
        const Bytes data = signal(44100, 2, 10);
        Bytes out(data.size());
        const auto t0 = std::chrono::steady_clock::now();
        while (std::chrono::steady_clock::now() - t0 < std::chrono::milliseconds(500))
            convert(scalarKernel(st), st, data, out);
    }
    printf("ns per output sample, fastest of %d runs over %u s of signal\n", runs, seconds);
    printf("%-14s %9s %8s %8s %8s %13s %13s\n", "input", "outputs", "scalar", "sse2", "avx2",
           "scalar/sse2", "scalar/avx2");
    for (const auto &c : cases) {
        Step st{};
        if (!makeStep(st, c.rate, c.bytes))
            return 2;
        const Bytes data = signal(c.rate, c.bytes, seconds);
        const BlockKernel ks[3] = {scalarKernel(st), sse2Kernel(st), avx2Kernel(st)};
        double ns[3] = {0, 0, 0};
        Bytes want(data.size() / c.bytes + 64), got(want.size());
        size_t made = convert(ks[0], st, data, want);
        /* the kernels in turn, run by run, so that each meets the same load
           from other work */
        for (int r = -1; r < runs; r++) {   /* run -1 warms up, untimed */
            for (int k = 0; k < 3; k++) {
                if (!ks[k])
                    continue;
                const auto t0 = std::chrono::steady_clock::now();
                const size_t n = convert(ks[k], st, data, got);
                const double t = std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - t0).count();
                if (n != made || got != want) {
                    fprintf(stderr, "%u Hz %u-bit: kernel %d differs from the scalar kernel\n", c.rate,
                            8 * c.bytes, k);
                    status = 1;
                }
                if (r == 0 || (r > 0 && t / (double)n < ns[k]))
                    ns[k] = t / (double)n;
            }
        }
        char name[32];
        snprintf(name, sizeof name, "%u Hz %u-bit", c.rate, 8 * c.bytes);
        printf("%-14s %9zu %8.3f", name, made, ns[0]);
        for (int k = 1; k < 3; k++)
            ks[k] ? printf(" %8.3f", ns[k]) : printf(" %8s", "-");
        for (int k = 1; k < 3; k++)
            ks[k] ? printf(" %13.2f", ns[0] / ns[k]) : printf(" %13s", "-");
        printf("\n");
    }
    return status;
}
