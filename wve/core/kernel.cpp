/* The choice of the block kernel. Every kernel gives the scalar kernel's
   bytes; the choice is made at run time, from what the processor offers. */
#include "kernel.h"

namespace wvecore {

BlockKernel blockKernel(const Step &st)
{
    BlockKernel k = avx2Kernel(st);

    if (!k)
        k = sse2Kernel(st);
    return k ? k : scalarKernel(st);
}

}  // namespace wvecore
