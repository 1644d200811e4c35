/* How many samples a conversion makes and how many the header declares. */
#ifndef WVECORE_COUNT_H
#define WVECORE_COUNT_H

#include <cstdint>

namespace wvecore {

/* The output samples the conversion makes from n input samples at the
   step con = 1000 z + r: output k + 1 exists while
   k z + floor(k r / 1000) + z + 1 < n. */
uint64_t outputCount(uint64_t n, uint32_t con);

/* The count the format rounds to: the next multiple of 1024 strictly
   above n. */
uint64_t roundedCount(uint64_t n);

/* The declared Samples of dataLen data bytes at rate with samples of
   bytes bytes: the next multiple of 1024 above dataLen 8000 / rate
   (halved for 16-bit samples), or, when the conversion makes more, the
   next multiple of 1024 above what it makes. */
uint64_t declaredCount(uint32_t dataLen, uint32_t rate, unsigned bytes);

}  // namespace wvecore

#endif
