/* The block primitive of the conversion, and the choice of its
   implementation. The scalar kernel is the reference; a faster one must
   give the same bytes for every input. */
#ifndef WVECORE_KERNEL_H
#define WVECORE_KERNEL_H

#include <cstdint>

#include "step.h"

namespace wvecore {

/* Makes the output samples of the raw input bytes from p up to pE
   (st.bytes 1: unsigned 8-bit as read; 2: signed 16-bit little-endian),
   one A-law byte each at q, and returns the new end of the output. An
   output sample is made while its last input sample lies before pE, that
   is while p + z + 1 samples lie before pE; p is left at the first sample
   that is carried over (at most z + 1 samples remain), d holds the weight
   carried to the next output sample (0 before the first). q needs room
   for (pE - p) / st.bytes bytes. */
typedef uint8_t *(*BlockKernel)(const uint8_t *&p, const uint8_t *pE, uint8_t *q, int32_t &d,
                                const Step &st);

/* The scalar kernel for st's sample size and step. */
BlockKernel scalarKernel(const Step &st);

/* The vector kernels for st: the phase rows' kernels, four (SSE2) or
   eight (AVX2) output samples at a time, for the accepted rates' steps;
   nullptr for another step or where the processor lacks them. */
BlockKernel sse2Kernel(const Step &st);
BlockKernel avx2Kernel(const Step &st);

/* Whether the processor has AVX2 and the system saves its registers. */
bool processorHasAvx2();

/* The kernel to use for st on this machine: the widest there is. */
BlockKernel blockKernel(const Step &st);

}  // namespace wvecore

#endif
