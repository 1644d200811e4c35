/* The A-law byte of the .WVE format and its inverse. Non-negative values
   give a byte with bit 7 clear (0 is 0x55, the silence byte), negative
   ones a byte with bit 7 set; the magnitude has 12 bits, full scale is
   -2048 .. 2047. */
#ifndef WVECORE_ALAW_H
#define WVECORE_ALAW_H

#include <cstdint>

namespace wvecore {

constexpr uint8_t kSilenceByte = 0x55;

/* The A-law byte of a linear sample; the low 13 bits count, bit 12 is the
   sign. */
constexpr uint8_t acompand(int x)
{
    unsigned m = 0, s = 0, e = 0, c = 0;

    if (x & 0x1000) {
        m = (unsigned)(-x) & 0x0FFF;
        s = 0x00;
    } else {
        m = (unsigned)x;
        s = 0x80;
    }
    if (m & 0x0F00)
        e = (m & 0x0C00) ? ((m & 0x0800) ? 7 : 6) : ((m & 0x0200) ? 5 : 4);
    else if (m & 0x00C0)
        e = (m & 0x0080) ? 3 : 2;
    else
        e = (m & 0x0020) ? 1 : 0;
    c = e == 0 ? m >> 1 : (((m >> e) & 0x0F) | (e << 4));
    return (uint8_t)(((c | s) ^ 0x2A) ^ 0xFF);
}

/* acompand of every value -2048 .. 2048, at 2048 + the value: the lookup
   takes the place of the segment search, whose branches follow the
   signal. Filled when the program is compiled. */
struct AlawTable {
    uint8_t v[4097];
    constexpr AlawTable() : v()
    {
        for (int i = 0; i <= 4096; i++)
            v[i] = acompand(i - 2048);
    }
    constexpr uint8_t operator[](uint32_t i) const { return v[i]; }
};
inline constexpr AlawTable alawTable;

/* The linear value a byte stands for, as a 16-bit sample: the middle of
   the byte's interval, times 16, so that the format's full scale -2048 ..
   2048 becomes 16-bit full scale; the one value beyond it (the interval
   of -2048) is held at -32768. Constant, so that the A-law step's table
   (clip.h) is made from the decoder itself when the program is compiled. */
constexpr int16_t alawDecode(uint8_t b)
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

#endif
