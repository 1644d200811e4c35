/* k_getctd, k_setctd: the library's country settings, copied whole. */
#include "k_time.h"

static_assert(sizeof(K_CONFIG) == 40, "country record layout");

static K_CONFIG ctd = {
    44,                 /* reserved0 */
    1, 1,               /* day-month-year, 24-hour clock */
    0, 1, 2,            /* currency symbol before the amount, joined, 2 decimals */
    1, 1,               /* reserved9, reserved10 */
    ',', '.', '/', ':',
    {'\x9C'},           /* pound sign of code page 850 */
    0,                  /* weeks start on Monday */
    {0, 0, 3, 3, 31},   /* reserved25 */
};

void k_getctd(K_CONFIG *cfg)
{
    *cfg = ctd;
}

void k_setctd(const K_CONFIG *cfg)
{
    ctd = *cfg;
}
