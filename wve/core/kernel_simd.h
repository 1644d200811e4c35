/* The vector block kernels (interim interface until the core's block
   primitive lands). A kernel converts the samples from p up to pE into
   A-law bytes at q exactly as the scalar loop does: same bytes, p left at
   the first sample carried over, d the weight carried on. */
#ifndef WVE_CORE_KERNEL_SIMD_H
#define WVE_CORE_KERNEL_SIMD_H

#include <cstdint>

#include "../wve_step.h"
#include "phase.h"

struct KernelStep {
    int32_t con, z, r;
    unsigned bs;              /* bytes per sample, 1 or 2 */
    ExactDiv div;
    const uint8_t *alaw;      /* A-law byte of each scaled value, at value + 2048 */
    const PhaseTable *phase;
};

typedef uint8_t *(*BlockKernel)(const uint8_t *&p, const uint8_t *pE, uint8_t *q, int32_t &d,
                                const KernelStep &st);

/* The scalar loop: the reference, and the vector kernels' tail. */
uint8_t *kernelScalar(const uint8_t *&p, const uint8_t *pE, uint8_t *q, int32_t &d,
                      const KernelStep &st);
/* The vector kernels, or nullptr where the processor lacks them. */
BlockKernel kernelSse2(void);
BlockKernel kernelAvx2(void);

#endif
