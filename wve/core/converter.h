/* The conversion as a stream: the input's data bytes are fed in pieces of
   any size (a 16-bit sample may be split between two), and the output is
   the same as from the whole data at once. */
#ifndef WVECORE_STREAM_H
#define WVECORE_STREAM_H

#include <cstddef>
#include <cstdint>

#include "kernel.h"
#include "step.h"

namespace wvecore {

class Converter {
public:
    /* False when makeStep refuses rate and bytes; the converter is then
       not to be used. */
    bool start(uint32_t rate, unsigned bytes);

    /* Converts the next len data bytes at in into A-law bytes at out and
       returns their number; out needs room for bound(len). */
    size_t feed(const uint8_t *in, size_t len, uint8_t *out);

    /* Most bytes feed(len) gives. */
    size_t bound(size_t len) const { return (len + held) / st.bytes; }

    const Step &step() const { return st; }

private:
    /* Room for the carry-over (z + 1 samples and an odd byte) and the
       head of the next piece that completes it. */
    static constexpr size_t kHead = 32;
    static constexpr size_t kHeld = 2 * (kMaxZ + 1) + 1;

    Step st{};
    BlockKernel kernel = nullptr;
    int32_t d = 0;
    size_t held = 0;
    uint8_t carry[kHeld + kHead];
};

}  // namespace wvecore

#endif
