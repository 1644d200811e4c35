/* The output count rule. */
#include "count.h"

namespace wvecore {

/* k z + floor(k r / 1000) is floor(k con / 1000), and that is below
   m = n - z - 1 exactly when k con < 1000 m: the outputs are the k from 0
   to ceil(1000 m / con) - 1. */
uint64_t outputCount(uint64_t n, uint32_t con)
{
    const uint64_t z = con / 1000;

    if (con == 0 || n <= z + 1)
        return 0;
    return (1000 * (n - z - 1) + con - 1) / con;
}

uint64_t roundedCount(uint64_t n) { return ((n >> 10) + 1) << 10; }

uint64_t declaredCount(uint32_t dataLen, uint32_t rate, unsigned bytes)
{
    uint64_t n = (uint64_t)dataLen * 8000u / rate;
    uint64_t made = outputCount(bytes == 2 ? dataLen / 2 : dataLen, rate >> 3);

    if (bytes == 2)
        n >>= 1;
    n = roundedCount(n);
    return made > n ? roundedCount(made) : n;
}

}  // namespace wvecore
