/* Trimming a prompt to its speech: where to cut, how much silence to add
   where the input has less than the lead or tail asked for, and the
   fades at the cuts. */
#ifndef WVECORE_TRIM_H
#define WVECORE_TRIM_H

#include <cstddef>
#include <cstdint>

namespace wvecore {

/* The input's samples [from, to) are kept, padBefore zero samples go
   before them and padAfter after them. */
struct Cut {
    uint64_t from = 0, to = 0, padBefore = 0, padAfter = 0;
};

/* The cut of n samples whose speech runs from first to last (inclusive),
   keeping lead samples before it and tail after it. */
Cut cutPoints(uint64_t n, uint64_t first, uint64_t last, uint64_t lead, uint64_t tail);

/* The kept samples of a stream, faded in over fade samples after a cut
   at the start and out before a cut at the end (an end of the input is
   not a cut). */
class Trimmer {
public:
    Trimmer(const Cut &c, uint64_t inputSamples, uint64_t fade);
    /* Takes the next n input samples; the kept ones, faded, go to out
       (room for n); returns their number. */
    size_t feed(const float *in, size_t n, float *out);

private:
    Cut cut;
    uint64_t at = 0, fadeIn = 0, fadeOut = 0;
};

}  // namespace wvecore

#endif
