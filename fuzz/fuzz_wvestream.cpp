/* The conversion core's streaming converter on arbitrary samples fed in
   pieces of arbitrary sizes, against the scalar kernel run once over the
   whole data.

   Input: one control byte, then the data bytes. Control bits 0-2 pick the
   rate: 0-4 44100, 22050, 11025, 22000, 11000 Hz; 5-7 take it from the
   next three bytes (little-endian), so that the core's refusal of a step
   it has no rule for is driven too. Bit 3 picks 16-bit samples (else
   8-bit), bits 4-7 seed the sequence of piece sizes: 0 to 3 bytes (a
   16-bit sample split between pieces, empty pieces), a few dozen, a few
   hundred, the 8192 bytes the converters read at a time, or up to 20000.

   Checks: the converter starts exactly when the step can be made; every
   piece gives at most the bound the converter states, written into a heap
   block of exactly that size; the pieces' output put together is byte for
   byte the scalar kernel's output for the whole data in one block, and so
   is the output of each vector kernel the processor offers for the step
   (SSE2, AVX2) and of the one the converter picks, in one block; the
   number of output samples is the one the count rule gives for the
   number of whole input samples (output k + 1 exists while
   k z + floor(k r / 1000) + z + 1 < n), counted here one output at a time,
   and outputCount agrees with it. */
#include "core/count.h"
#include "core/kernel.h"
#include "core/step.h"
#include "core/converter.h"
#include "harness.h"

#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <vector>

using namespace wvecore;

namespace {

/* The output samples the count rule allows for n input samples. */
uint64_t ruleCount(uint64_t n, int32_t z, int32_t r)
{
    uint64_t k = 0;
    while (k * (uint64_t)z + k * (uint64_t)r / 1000 + (uint64_t)z + 1 < n)
        k++;
    return k;
}

/* One run of a kernel over in[0, len) in one block. */
std::vector<uint8_t> oneBlock(BlockKernel kernel, const Step &st, const uint8_t *in, size_t len)
{
    size_t n = len / st.bytes;
    std::vector<uint8_t> out(n + 1);
    const uint8_t *p = in;
    int32_t d = 0;
    uint8_t *end = kernel(p, in + n * st.bytes, out.data(), d, st);
    check(end >= out.data() && end <= out.data() + n);
    out.resize((size_t)(end - out.data()));
    /* What stays behind is at most z + 1 samples. */
    check(p >= in && p <= in + n * st.bytes);
    check((size_t)(in + n * st.bytes - p) <= (size_t)(st.z + 1) * st.bytes);
    return out;
}

size_t pieceSize(uint32_t &seed)
{
    seed = seed * 1103515245u + 12345u;
    uint32_t r = seed >> 8;
    switch (r & 7) {
    case 0: return 0;
    case 1: return 1;
    case 2: return 2;
    case 3: return 3;
    case 4: return 1 + (r >> 3) % 40;
    case 5: return 1 + (r >> 3) % 400;
    case 6: return 8192;
    default: return 1 + (r >> 3) % 20000;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const uint32_t rates[5] = {44100, 22050, 11025, 22000, 11000};
    if (size < 1 || size > 65536)
        return 0;
    uint8_t ctl = data[0];
    data++, size--;
    uint32_t rate;
    if ((ctl & 7) < 5) {
        rate = rates[ctl & 7];
    } else {
        if (size < 3)
            return 0;
        rate = data[0] | (uint32_t)data[1] << 8 | (uint32_t)data[2] << 16;
        data += 3, size -= 3;
    }
    unsigned bytes = (ctl & 8) ? 2 : 1;

    Step st;
    bool made = makeStep(st, rate, bytes);
    Converter conv;
    check(conv.start(rate, bytes) == made);
    if (!made)
        return 0;
    check(st.con == (int32_t)(rate >> 3) && st.z == st.con / 1000 && st.r == st.con % 1000);

    /* The data in a block of its own size: a read past it is caught. */
    uint8_t *in = (uint8_t *)malloc(size ? size : 1);
    memcpy(in, data, size);
    std::vector<uint8_t> ref = oneBlock(scalarKernel(st), st, in, size);
    uint64_t n = size / bytes;
    check(ref.size() == ruleCount(n, st.z, st.r));
    check(outputCount(n, (uint32_t)st.con) == ref.size());
    for (BlockKernel fast : {sse2Kernel(st), avx2Kernel(st), blockKernel(st)})
        if (fast && fast != scalarKernel(st))
            check(oneBlock(fast, st, in, size) == ref);

    std::vector<uint8_t> got;
    uint32_t seed = (uint32_t)(ctl >> 4) * 2654435761u + (uint32_t)size;
    for (size_t pos = 0; pos < size;) {
        size_t len = pieceSize(seed);
        if (len > size - pos)
            len = size - pos;
        uint8_t *piece = (uint8_t *)malloc(len ? len : 1);
        memcpy(piece, in + pos, len);
        size_t room = conv.bound(len);
        uint8_t *out = (uint8_t *)malloc(room ? room : 1);
        size_t k = conv.feed(piece, len, out);
        check(k <= room);
        got.insert(got.end(), out, out + k);
        free(out);
        free(piece);
        pos += len;
    }
    check(got == ref);
    free(in);
    return 0;
}
