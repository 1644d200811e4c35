/* The .WVE header: 32 bytes, little-endian, no padding.

   offset  width  field
   0       16     Signature       "ALawSoundFile**" and a zero byte
   16      2      Version         4111
   18      4      Samples         sample bytes that follow the header
   22      2      SilenceInTicks  silence after each playing, 1/32 s
   24      2      Repeats         times the samples are played
   26      6      Spare           zero */
#ifndef WVECORE_HEADER_H
#define WVECORE_HEADER_H

#include <cstdint>

namespace wvecore {

constexpr unsigned kHeaderSize = 32;
constexpr uint16_t kVersion = 4111;
extern const char kSignature[16];

struct SndFile {
    char Signature[16];
    uint16_t Version;
    uint32_t Samples;
    uint16_t SilenceInTicks;
    uint16_t Repeats;
    uint16_t Spare[3];
};

/* The header of a new file: the signature, the version, the fields given,
   the rest zero. */
SndFile makeHeader(uint32_t samples, uint16_t silence, uint16_t repeats);

/* The 32 bytes of h, and h from 32 bytes. */
void putHeader(const SndFile &h, uint8_t out[kHeaderSize]);
SndFile getHeader(const uint8_t in[kHeaderSize]);

/* What is wrong with a file of size bytes that begins with h (size below
   32: the file has no header, h is not looked at); one bit each. */
enum : unsigned {
    kNoHeader = 1,       /* shorter than the header */
    kBadSignature = 2,
    kBadVersion = 4,
    kTruncated = 8,      /* fewer sample bytes than Samples */
    kTrailing = 16,      /* bytes after the Samples sample bytes */
};
unsigned checkHeader(const SndFile &h, uint64_t size);

/* Playing time in samples at 8000 per second: once (the samples and the
   silence, 250 samples per tick) and with every repeat. */
uint64_t singleSamples(const SndFile &h);
uint64_t totalSamples(const SndFile &h);

}  // namespace wvecore

#endif
