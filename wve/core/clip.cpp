/* The bytes at full scale. */
#include "clip.h"

namespace wvecore {

bool alawAtFullScale(uint8_t b)
{
    const int d = alawDecode(b);
    return d >= kAlawTop || d <= -kAlawTop;
}

}  // namespace wvecore
