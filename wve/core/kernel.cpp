/* The choice of the block kernel. Every kernel gives the scalar kernel's
   bytes; the choice is made at run time, from what the processor offers. */
#include "kernel.h"

namespace wvecore {

BlockKernel blockKernel(const Step &st)
{
    return scalarKernel(st);
}

}  // namespace wvecore
