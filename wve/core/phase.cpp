/* The phase table of a conversion step (see phase.h). */
#include "phase.h"

#include <cstring>

static int32_t gcd(int32_t a, int32_t b)
{
    while (b) {
        int32_t t = a % b;
        a = b;
        b = t;
    }
    return a;
}

void makePhaseTable(PhaseTable &t, int32_t con)
{
    const int32_t z = con / 1000, r = con % 1000;
    const int32_t period = 1000 / gcd(r, 1000);

    std::memset(&t, 0, sizeof t);
    std::memset(t.phaseOf, 0xFF, sizeof t.phaseOf);
    t.con = con;
    t.z = z;
    t.win = z <= 2 ? 4 : 8;
    if (z < 1 || z + 2 > PHASE_WIN || period > PHASE_MAX)
        return;
    t.len = period;
    while (t.len < 8)
        t.len += period;
    t.adv = (int32_t)((int64_t)t.len * con / 1000);
    for (int32_t k = 0; k < t.len + 8; k++) {
        const int64_t at = (int64_t)k * con;
        const int32_t d = (int32_t)(at % 1000), next = (int32_t)((at + con) % 1000);
        int16_t *w = t.w + k * t.win;

        t.pos[k] = (int32_t)(at / 1000);
        if (k < period)
            t.phaseOf[d] = (int16_t)k;
        /* 1000 - d, the whole samples at 1000, and the new d on the sample
           that starts the next output */
        const int32_t last = (int32_t)((at + con) / 1000 - at / 1000);   /* x + 1 */
        w[0] = (int16_t)(1000 - d);
        for (int32_t j = 1; j < last; j++)
            w[j] = 1000;
        w[last] = (int16_t)next;
    }
}
