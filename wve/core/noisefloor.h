/* The telephone band and the noise floor in it. The speech's ends are
   looked for in the band 200 .. 3400 Hz, so that hum, rumble and a DC
   offset, which lie below it, do not count as sound, and against the
   file's own noise there: the level that the quietest tenth of its 20 ms
   stretches stay below. Both are fed in blocks and keep constant memory. */
#ifndef WVECORE_NOISEFLOOR_H
#define WVECORE_NOISEFLOOR_H

#include <cstddef>
#include <cstdint>
#include <vector>

namespace wvecore {

/* A fourth-order Butterworth high-pass at 200 Hz (50 Hz hum 48 dB down)
   and a second-order Butterworth low-pass at 3400 Hz (none where the rate
   leaves no room above it). The filters start as if the first sample had
   always been there, so a constant, such as a .WVE file's idle fill,
   gives no step at the start. */
class TelephoneBand {
public:
    explicit TelephoneBand(double rate);
    /* Filters n samples of x into y (which may be x). */
    void run(const float *x, size_t n, float *y);

    /* The same a sample at a time, for a caller's own loop: start with
       the first sample before the first step. */
    void start(double x0);
    bool started() const { return begun; }
    double step(double x)
    {
        for (Section &s : sec)
            x = step(s, x);
        return x;
    }
    /* Filters the n samples of x, handing each result to each(i, y): the
       sections held in the loop's own variables, so that their state stays
       in registers, which step's array of them does not. */
    template <class Each>
    void each(const float *x, size_t n, Each &&f)
    {
        Section a = sec[0], b = sec[1], c = sec[2];
        for (size_t i = 0; i < n; i++)
            f(i, step(c, step(b, step(a, x[i]))));
        sec[0] = a, sec[1] = b, sec[2] = c;
    }

    static constexpr double kLowHz = 200, kHighHz = 3400;

private:
    struct Section {
        double b0 = 1, b1 = 0, b2 = 0, a1 = 0, a2 = 0, s1 = 0, s2 = 0;
    };
    static double step(Section &s, double x)   /* transposed direct form II */
    {
        const double out = s.b0 * x + s.s1;
        s.s1 = s.b1 * x - s.a1 * out + s.s2;
        s.s2 = s.b2 * x - s.a2 * out;
        return out;
    }
    Section sec[3];   /* the third passes all where there is no low-pass */
    bool begun = false;
};

/* The noise floor of a stream (of the band, usually): the RMS level in
   dB of full scale of its 20 ms stretches, and the level at or below
   which a tenth of them lie. Below kBottomDb, digital silence included,
   it is kBottomDb. */
class NoiseFloor {
public:
    explicit NoiseFloor(double rate);
    void feed(const float *x, size_t n);
    /* For a caller that sums a stretch's squares in its own loop: the
       sum of the stretch under way and the samples it lacks; the stretch
       complete with its sum; or the sum of k more samples of it. */
    double pending() const { return energy; }
    uint64_t left() const { return len - at; }
    void closeWith(double sum)
    {
        energy = sum;
        at = len;
        close();
    }
    void keep(double sum, uint64_t k)
    {
        energy = sum;
        at += k;
    }
    void add(double x)
    {
        energy += x * x;
        if (++at == len)
            close();
    }
    /* The floor of everything fed (kBottomDb when nothing was). */
    double finish();

    static constexpr double kBottomDb = -120, kTopDb = 10;
    static constexpr double kStretch = 0.02, kShare = 0.1;

private:
    static constexpr int kPerDb = 10;
    void close();

    uint64_t len, at = 0, stretches = 0;
    double energy = 0;
    std::vector<uint64_t> count;   /* stretches by level, 0.1 dB apart from kBottomDb */
};

}  // namespace wvecore

#endif
