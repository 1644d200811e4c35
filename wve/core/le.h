/* Little-endian fields in byte buffers: the .WVE header's and the WAV
   header's. */
#ifndef WVECORE_LE_H
#define WVECORE_LE_H

#include <cstdint>

namespace wvecore {

inline void put16(uint8_t *p, uint16_t v)
{
    p[0] = (uint8_t)v;
    p[1] = (uint8_t)(v >> 8);
}

inline void put32(uint8_t *p, uint32_t v)
{
    for (int i = 0; i < 4; i++)
        p[i] = (uint8_t)(v >> (8 * i));
}

inline uint16_t get16(const uint8_t *p) { return (uint16_t)(p[0] | p[1] << 8); }

}  // namespace wvecore

#endif
