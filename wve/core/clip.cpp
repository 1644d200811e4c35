/* The bytes at full scale. */
#include "clip.h"

namespace wvecore {

bool alawAtFullScale(uint8_t b)
{
    return b == alawTable[2047 + kScaleOff] || b == alawTable[-2047 + kScaleOff] || b == alawTable[0];
}

}  // namespace wvecore
