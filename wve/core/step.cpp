/* The step of an input rate and sample size. */
#include "step.h"

namespace wvecore {

bool makeStep(Step &st, uint32_t rate, unsigned bytes)
{
    const uint32_t con = rate >> 3;

    if ((bytes != 1 && bytes != 2) || con < 1000 || con / 1000 > (uint32_t)kMaxZ)
        return false;
    st.con = (int32_t)con;
    st.z = st.con / 1000;
    st.r = st.con - 1000 * st.z;
    st.bytes = bytes;
    /* What the division sees: at most 16 * 128 con (8-bit) or 32768 con
       (16-bit) either side of 0 (see the block kernel). */
    st.div = bytes == 1 ? makeDiv(con, 2048 * con, kScaleOff)
                        : makeDiv(16 * con, 32768 * con, kScaleOff);
    return st.div.m != 0;
}

}  // namespace wvecore
