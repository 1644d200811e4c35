/* What a prompt's level is set by: the figures of what is written (the
   A-law step's bytes decoded, and the fill the format's count adds), and
   the search for the gain that brings them to a target. The level of what
   is written is not the input's level plus the gain: the silence a trim
   pads, the fades, the fill (inside P.56's hang-over after a short
   prompt's speech), the limiter and the A-law step all move it, so the
   gain is found by trying it on the whole of what would be written. */
#ifndef WVECORE_LEVEL_H
#define WVECORE_LEVEL_H

#include <cstddef>
#include <cstdint>
#include <vector>

#include "meter.h"

namespace wvecore {

/* The meter of a .WVE file's sound as it will be written: full-scale
   samples through the A-law step (clip.h) and decoded, then at the end
   the idle bytes up to the count the header declares (count.h). */
class WrittenMeter {
public:
    WrittenMeter() : meter(8000) {}
    void feed(const float *x, size_t n);
    /* The figures of the decoded file, its fill included. */
    Levels finish();

private:
    Meter meter;
    uint64_t made = 0;
    float buf[1024];
};

/* The search for a gain (dB) whose written level (dB) is a target: a
   level that rises with the gain, at first as fast (1 dB a dB), slower
   where the limiter takes from it. Each gain tried is given with the
   level it gave; the next follows the slope of the last two tried, within
   the gains tried either side of the target once there are such. The gain never
   exceeds maxGainDb; where the target lies beyond it the search ends
   there, held. */
class GainSearch {
public:
    /* Close enough: within this of the target. */
    static constexpr double kToleranceDb = 0.02;
    static constexpr int kMaxTries = 8;

    GainSearch(double targetDb, double firstGainDb, double maxGainDb);
    /* The gain to try next; false when the search is over. */
    bool next(double &gainDb) const;
    void tried(double gainDb, double levelDb);

    /* The gain tried whose level came closest to the target (of levels
       as close, the lower gain), and that level. */
    double gainDb() const { return best.gain; }
    double levelDb() const { return best.level; }
    /* Whether the greatest gain allowed was tried and no level reached
       the target. */
    bool held() const;

private:
    struct Point {
        double gain, level;
    };
    double target, first, most;
    std::vector<Point> points;
    Point best{0, 0};
    bool triedMost = false;
};

}  // namespace wvecore

#endif
