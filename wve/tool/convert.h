/* wve convert's conversion of one input that is open already: the
   command's step for every file it opens by name, and an entry for
   callers that open the input another way (the fuzz target, through
   libsndfile's virtual I/O). */
#ifndef WVE_CONVERT_H
#define WVE_CONVERT_H

#include <cstdint>
#include <string>

#include "input.h"
#include "prepare.h"

namespace wvetool {

struct ConvertOptions {
    uint16_t repeats = 1, silence = 0;
    double gain = 1.0;   /* as a factor */
    bool exact = false, noClobber = false;
    bool force = false;   /* a read-only output replaced */
    bool allowTruncated = false;   /* a WAV file whose data ends early: converted as far as it goes */
    ShapeOptions shape;   /* the high-pass, trim and level */
};

/* What one conversion made: the samples, how many the input held clipped
   as read (before any gain: the A-law step's rule, a .WVE input's bytes
   at full scale, and flattened peaks, as check counts them), how many the
   A-law step clipped of what was written, and the count the header
   declares; the input samples that were not numbers
   (made 0), the infinite ones and those of no real recording's
   magnitude (made full scale). */
struct Converted {
    uint64_t made = 0, clipped = 0, declared = 0;
    uint64_t inputClipped = 0;
    uint64_t nans = 0, infinities = 0, wild = 0;
    Shaped shaped;
};

/* Converts in into the .WVE file outName ("-": standard output), written
   as a scratch file and put in place when complete. False with err when
   it is not; nothing is then left under outName that was not there. */
bool convertInput(Input &in, const std::string &outName, const ConvertOptions &o, Converted &c,
                  std::string &err);

}  // namespace wvetool

#endif
