/* Writing, reading and checking the .WVE header. */
#include "header.h"
#include "le.h"

namespace wvecore {

// Fifteen characters and the string's terminating zero fill the 16 bytes, so the zero is written
// and compared too.
const char kSignature[16] = "ALawSoundFile**";

SndFile makeHeader(uint32_t samples, uint16_t silence, uint16_t repeats)
{
    SndFile h{};

    for (unsigned i = 0; i < sizeof h.Signature; i++)
        h.Signature[i] = kSignature[i];
    h.Version = kVersion;
    h.Samples = samples;
    h.SilenceInTicks = silence;
    h.Repeats = repeats;
    return h;
}

void putHeader(const SndFile &h, uint8_t out[kHeaderSize])
{
    for (unsigned i = 0; i < 16; i++)
        out[i] = (uint8_t)h.Signature[i];
    put16(out + 16, h.Version);
    put16(out + 18, (uint16_t)h.Samples);
    // The count goes out as two halves, low one first: 66560 (0x10400) puts 0x0400 at offset 18
    // and 1 at 20.
    put16(out + 20, (uint16_t)(h.Samples >> 16));
    put16(out + 22, h.SilenceInTicks);
    put16(out + 24, h.Repeats);
    for (unsigned i = 0; i < 3; i++)
        put16(out + 26 + 2 * i, h.Spare[i]);
}

SndFile getHeader(const uint8_t in[kHeaderSize])
{
    SndFile h;

    for (unsigned i = 0; i < 16; i++)
        h.Signature[i] = (char)in[i];
    h.Version = get16(in + 16);
    h.Samples = get16(in + 18) | (uint32_t)get16(in + 20) << 16;
    h.SilenceInTicks = get16(in + 22);
    h.Repeats = get16(in + 24);
    for (unsigned i = 0; i < 3; i++)
        h.Spare[i] = get16(in + 26 + 2 * i);
    return h;
}

unsigned checkHeader(const SndFile &h, uint64_t size)
{
    unsigned bad = 0;

    // Returns before the subtractions below, which are unsigned and would wrap for a smaller size.
    if (size < kHeaderSize)
        return kNoHeader;
    for (unsigned i = 0; i < 16; i++)
        if (h.Signature[i] != kSignature[i])
            bad |= kBadSignature;
    if (h.Version != kVersion)
        bad |= kBadVersion;
    // One byte per sample: with Samples 1024, 1000 bytes after the header set kTruncated and 1030
    // kTrailing.
    if (size - kHeaderSize < h.Samples)
        bad |= kTruncated;
    else if (size - kHeaderSize > h.Samples)
        bad |= kTrailing;
    return bad;
}

// Each tick adds 250 samples, so 1024 samples and 4 ticks make 2024; the 64-bit cast keeps the sum
// from wrapping.
uint64_t singleSamples(const SndFile &h) { return h.Samples + 250 * (uint64_t)h.SilenceInTicks; }

// The silence counts in every repeat, the last included; Repeats 0 gives 0.
uint64_t totalSamples(const SndFile &h) { return singleSamples(h) * h.Repeats; }

}  // namespace wvecore
