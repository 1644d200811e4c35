/* The benchmark's input signal, sample by sample, shared by the input
   maker (bench/mkwav.c) and the checksum test, so that both make the same
   bytes: two triangle tones under a slow triangle envelope, plus a little
   pseudo-random noise, so that every A-law segment and both signs occur.
   Integer arithmetic only, so the bytes are the same on every machine.
   Plain C that also compiles as C++. */
#ifndef WAVGEN_H
#define WAVGEN_H

#include <stdint.h>

#define WAVGEN_SEED 12345u

/* A triangle wave of period `period` steps, -1000..1000. */
static inline int32_t wavgenTri(uint64_t x, uint64_t period)
{
    int32_t p = (int32_t)(x % period * 4000 / period);   /* 0..3999 */
    return p < 2000 ? p - 1000 : 3000 - p;
}

/* Sample i of a file at `rate` Hz as a 16-bit value (-30512..30511);
   *seed carries the noise from one sample to the next and starts at
   WAVGEN_SEED. */
static inline int32_t wavgenSample(uint64_t i, uint32_t rate, uint32_t *seed)
{
    int32_t v = wavgenTri(i * 440, rate) * 20 + wavgenTri(i * 1250, rate) * 10;
    v = v * (wavgenTri(i / 10, rate) + 1000) / 2000;
    *seed = *seed * 1103515245u + 12345u;
    return v + (int32_t)((*seed >> 16) & 0x3FF) - 512;
}

/* The data byte(s) of one sample: 8-bit unsigned or 16-bit little-endian. */
static inline unsigned wavgenBytes(int32_t v, unsigned bits, uint8_t out[2])
{
    if (bits == 8) {
        out[0] = (uint8_t)(v / 256 + 128);
        return 1;
    }
    out[0] = (uint8_t)((uint32_t)v & 0xFF);
    out[1] = (uint8_t)(((uint32_t)v >> 8) & 0xFF);
    return 2;
}

#endif
