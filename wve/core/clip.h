/* The A-law step of a float sample, and the one rule of what is clipped.

   A sample is scaled so that the format's full scale is +-2048 (kAlawScale
   times the sample on full scale 1, times any gain), rounded to the
   nearest whole value (halves to the even one, as lrint does in the
   default rounding mode), and that value's byte taken from alawTable. The
   step represents -2048 .. 2047: a sample whose rounded value lies beyond,
   or that is not a number, is clipped, and held at the end of its sign
   (not a number at -2048). So after the rounding +2047.2 is not clipped
   and +2047.7 is; -2048.5 is not, and -2048.7 is. */
#ifndef WVECORE_CLIP_H
#define WVECORE_CLIP_H

#include <cmath>
#include <cstdint>

#include "alaw.h"
#include "step.h"

namespace wvecore {

/* Full scale 1 as the step's scale. */
constexpr float kAlawScale = 2048.0f;

/* Whether the scaled value s is clipped: rounded, it lies beyond
   -2048 .. 2047 (lrint gives -2048 from -2048.5 and 2048 from 2047.5). */
inline bool alawClips(float s)
{
    return !(s >= -2048.5f && s < 2047.5f);
}

struct AlawSample {
    uint8_t byte;
    bool clipped;
};

/* The byte of the scaled value s, and whether it was clipped. */
inline AlawSample alawStep(float s)
{
    if (!alawClips(s))
        return {alawTable[(uint32_t)(std::lrint(s) + kScaleOff)], false};
    return {alawTable[s > 0 ? (uint32_t)(2047 + kScaleOff) : 0u], true};
}

/* What a .WVE file's own bytes say of clipping, its scaled values being
   gone: whether b decodes as far from zero as the byte of 2047 (+32256)
   or further: the step's outermost interval of either sign, where a
   clipped sample lands, and the bytes beyond it (-2048's, and those only
   another encoder writes). */
bool alawAtFullScale(uint8_t b);

}  // namespace wvecore

#endif
