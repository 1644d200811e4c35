/* The streaming converter: the kernel over the pieces, with the samples
   it leaves at the end of one carried to the start of the next. */
#include "converter.h"

#include <cstring>

namespace wvecore {

bool Converter::start(uint32_t rate, unsigned bytes)
{
    if (!makeStep(st, rate, bytes))
        return false;
    kernel = blockKernel(st);
    d = 0;
    held = 0;
    return true;
}

size_t Converter::feed(const uint8_t *in, size_t len, uint8_t *out)
{
    const size_t bs = st.bytes;
    uint8_t *q = out;

    /* What is carried goes through the carry buffer with the head of the
       piece behind it, until the kernel has gone past it: kHead bytes
       make more than z + 2 samples, so one turn does unless the piece
       ends first. From there on the kernel reads the piece itself; p
       always stands at a whole sample of the data. */
    while (held && len) {
        const size_t t = len < kHead ? len : kHead;
        std::memcpy(carry + held, in, t);
        const uint8_t *p = carry;
        const size_t all = held + t;
        q = kernel(p, carry + all - all % bs, q, d, st);
        const size_t used = (size_t)(p - carry);
        if (used >= held) {   /* into the piece: go on there */
            in += used - held;
            len -= used - held;
            held = 0;
            break;
        }
        std::memmove(carry, p, all - used);
        held = all - used;
        in += t;
        len -= t;
    }
    if (!held && len) {
        const uint8_t *p = in;
        q = kernel(p, in + len - len % bs, q, d, st);
        held = len - (size_t)(p - in);
        std::memcpy(carry, p, held);
    }
    return (size_t)(q - out);
}

}  // namespace wvecore
