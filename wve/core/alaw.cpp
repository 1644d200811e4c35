/* The decoder of the A-law byte. */
#include "alaw.h"

namespace wvecore {

int16_t alawDecode(uint8_t b)
{
    const unsigned t = b ^ 0xD5u;
    const unsigned e = (t >> 4) & 7, c = t & 0x0F;
    /* A 12-bit value m stands for the sums from m up to m + 1 (the scale
       truncates), so a code covers [2c, 2c + 2) in the first segment and
       [(16 + c) << e, (17 + c) << e) above it; twice its middle: */
    const int32_t mid2 = e == 0 ? (int32_t)(2 * c + 1) << 1 : (int32_t)(2 * (16 + c) + 1) << e;
    int32_t v = mid2 * 8;

    if (!(t & 0x80))
        v = -v;
    return (int16_t)(v < -32768 ? -32768 : v > 32767 ? 32767 : v);
}

}  // namespace wvecore
