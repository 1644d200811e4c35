/* The A-law step of a float sample, and the one rule of what is clipped.

   A sample is scaled so that the format's full scale is +-2048 (kAlawScale
   times the sample on full scale 1, times any gain) and given the byte
   whose decoded value lies nearest to it. The step's levels are the
   decoded values of the bytes of -2048 .. 2047 (alawTable), in 12-bit
   units the middles of their codes' intervals: +-1, +-3 .. +-31 and +-33
   .. +-63 two apart, +-66 .. +-126 four apart, and so on up to +-2016, 64
   apart, and -2048. A value halfway between two levels goes to the one
   farther from zero, and 0 to +1 (the silence byte). So the error is at
   most half the distance between neighbours, as G.711's quantiser has it;
   rounding to a whole value first and taking that value's interval would
   leave errors of up to one and a half units where the levels are two
   apart.

   The step represents -2048 .. 2048: the top level (+2016) reaches half
   its distance of 64 above it, and the bottom one is -2048 itself. A
   sample beyond, or that is not a number, is clipped, and given the top
   or the bottom level (not a number the bottom one). So full scale of
   either sign is not clipped; +2048.1 and -2048.1 are. */
#ifndef WVECORE_CLIP_H
#define WVECORE_CLIP_H

#include <cmath>
#include <cstdint>

#include "alaw.h"
#include "step.h"

namespace wvecore {

/* Full scale 1 as the step's scale. */
constexpr float kAlawScale = 2048.0f;

/* The byte of the step's top level (+2016), where a clipped positive
   sample lands, and the value it decodes to. */
constexpr uint8_t kAlawTopByte = alawTable[(uint32_t)(2047 + kScaleOff)];
constexpr int16_t kAlawTop = alawDecode(kAlawTopByte);

/* Whether the scaled value s is clipped: beyond -2048 .. 2048, or not a
   number. */
inline bool alawClips(float s)
{
    return !(s >= -2048.0f && s <= 2048.0f);
}

/* The nearest level's byte for every half unit of the scaled value, made
   from the decoder when the program is compiled. Every decision threshold
   (the middle between two neighbouring levels) is a whole or a half unit
   (+-64.5, between 63 and 66), so no cell of half a unit holds one inside
   it. Cell k holds [k/2, (k+1)/2) for k >= 0 and (k/2, (k+1)/2] below
   zero, so that a value on a threshold goes away from zero. */
struct AlawNearestTable {
    static constexpr int32_t kOff = 4097;   /* the cell of -2048 first */
    uint8_t v[2 * kOff];                    /* cells -4097 .. 4096 */
    constexpr AlawNearestTable() : v()
    {
        int32_t level[256] = {};   /* ascending, in 16-bit units */
        uint8_t code[256] = {};
        int n = 0;
        for (int x = -2048; x <= 2047; x++) {
            const uint8_t b = alawTable[(uint32_t)(x + kScaleOff)];
            if (n == 0 || alawDecode(b) != level[n - 1]) {
                level[n] = alawDecode(b);
                code[n++] = b;
            }
        }
        /* The middle of cell k, k/2 + 1/4 units, is 8k + 4 in 16-bit
           units; it lies past the threshold after level j when twice it
           exceeds the two levels' sum (never equal: the sum is a multiple
           of 16). */
        for (int32_t k = -kOff, j = 0; k < kOff; k++) {
            while (j + 1 < n && 2 * (8 * k + 4) > level[j] + level[j + 1])
                j++;
            v[k + kOff] = code[j];
        }
    }
};
inline constexpr AlawNearestTable alawNearest;

struct AlawSample {
    uint8_t byte;
    bool clipped;
};

/* The byte of the scaled value s, and whether it was clipped. The cell is
   twice s truncated toward zero (exact: s is within +-2048), less one
   below zero. */
inline AlawSample alawStep(float s)
{
    if (!alawClips(s))
        return {alawNearest.v[(int32_t)(s + s) - (int32_t)(s < 0) + AlawNearestTable::kOff], false};
    return {s > 0 ? kAlawTopByte : alawTable[0], true};
}

/* What a .WVE file's own bytes say of clipping, its scaled values being
   gone: whether b decodes as far from zero as the step's top level
   (+32256) or further: the outermost level of either sign (+-2016, where
   a clipped positive sample lands) and the bytes beyond it (-2048's,
   where a clipped negative one lands, and those only another encoder
   writes). */
bool alawAtFullScale(uint8_t b);

}  // namespace wvecore

#endif
