/* Conversions between seconds since 1970, day and second, and dates. */
#include "k_time.h"
#include "k_cal.h"
#include "k_err.h"

// Converts through the day and second pair: seconds since 1970 and calendar dates each convert
// only to and from it. Days and years count from 1900, and months and days of the month from 0. A
// refused conversion leaves its output untouched.
void k_sttods(const ULONG *secs, K_DAYSEC *ds)
{
    ds->day = *secs / 86400 + K_DAY1970;
    ds->sec = *secs % 86400;
}

SINT k_dstost(const K_DAYSEC *ds, ULONG *secs)
{
    uint64_t t;

    if (ds->sec >= 86400)
        return K_ERR_ARGS;
    if (ds->day < K_DAY1970)
        return K_ERR_UNDERFLOW;
    // The 64-bit product cannot wrap before the range test; 49711 days already exceed 32 bits.
    t = (uint64_t)(ds->day - K_DAY1970) * 86400 + ds->sec;
    if (t > 0xFFFFFFFFu)
        return K_ERR_OVERFLOW;
    *secs = (ULONG)t;
    return 0;
}

SINT k_dstodt(const K_DAYSEC *ds, K_DATE *dt)
{
    ULONG y, yd, len;
    const UBYTE *ml;
    unsigned m;

    if (ds->sec >= 86400)
        return K_ERR_ARGS;
    /* Past 2155 the year does not fit; this also keeps day * 4 in range. */
    if (ds->day >= K_DAYEND)
        return K_ERR_OVERFLOW;
    // The quotient can fall one year short: day 365 gives 1460 / 1461 = 0 with 365 days left,
    // corrected below to year 1, day 0.
    y = ds->day * 4 / 1461;
    yd = ds->day - y * 365 - leapDaysBefore(y);
    len = isLeapYear(y) ? 366 : 365;
    if (yd >= len) {
        yd -= len;
        y++;
    }
    dt->hour = (UBYTE)(ds->sec / 3600);
    dt->minute = (UBYTE)(ds->sec % 3600 / 60);
    dt->second = (UBYTE)(ds->sec % 60);
    dt->year = (UBYTE)y;
    dt->yday = (UWORD)yd;
    ml = _MDAYS[isLeapYear(y)];
    for (m = 0; yd >= ml[m]; m++)
        yd -= ml[m];
    dt->month = (UBYTE)m;
    dt->day = (UBYTE)yd;
    return 0;
}

SINT k_dttods(const K_DATE *dt, K_DAYSEC *ds)
{
    const UBYTE *ml = _MDAYS[isLeapYear(dt->year)];
    ULONG day;
    unsigned m;

    // The month is tested first because it then indexes ml.
    if (dt->month > 11 || dt->day >= ml[dt->month] || dt->hour > 23
        || dt->minute > 59 || dt->second > 59)
        return K_ERR_ARGS;
    day = (ULONG)dt->year * 365 + dt->day + leapDaysBefore(dt->year);
    for (m = 0; m < dt->month; m++)
        day += ml[m];
    ds->day = day;
    ds->sec = (ULONG)dt->hour * 3600 + dt->minute * 60 + dt->second;
    return 0;
}
