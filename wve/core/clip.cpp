/* The bytes at full scale. */
#include "clip.h"

namespace wvecore {

bool alawAtFullScale(uint8_t b)
{
    static const int top = alawDecode(alawTable[2047 + kScaleOff]);
    const int d = alawDecode(b);
    return d >= top || d <= -top;
}

}  // namespace wvecore
