/* k_weekno: week of the year, weeks starting on the country's first
   weekday; week 1 is the first week with at least four days of the year
   (with Monday first these are the ISO 8601 weeks). */
#include "k_time.h"
#include "k_err.h"

/* The latest day not after d that falls on weekday w; may lie before
   day 0, hence signed. */
static int64_t weekStart(unsigned w, int64_t d)
{
    int64_t s = d - d % 7 + w;

    return s > d ? s - 7 : s;
}

constexpr int64_t NO_DAY = -1;

/* Day of the year of day d, or NO_DAY when d lies outside 1900-2155. */
static int64_t yearDay(int64_t d)
{
    K_DAYSEC ds;
    K_DATE dt;

    if (d < 0 || d > 0xFFFFFFFF)
        return NO_DAY;
    ds.day = (ULONG)d;
    ds.sec = 0;
    return k_dstodt(&ds, &dt) == 0 ? dt.yday : NO_DAY;
}

SINT k_weekno(ULONG day)
{
    K_CONFIG cfg;
    unsigned w;
    int64_t s, yd, jan1, w1, n;

    k_getctd(&cfg);
    w = cfg.firstWeekday % 7;   /* a value above 6 would misplace every week */
    s = weekStart(w, day);
    if ((yd = yearDay(s)) < 0)
        return K_ERR_OVERFLOW;
    jan1 = s - yd;
    w1 = weekStart(w, jan1);
    if ((jan1 % 7 + 7 - w) % 7 > 3)
        w1 += 7;
    n = (s - w1) / 7 + 1;
    if (n == 53) {
        if ((yd = yearDay(s + 7)) < 0)
            return K_ERR_OVERFLOW;
        if (yd > 3)
            n = 1;   /* the week belongs to the next year */
    }
    return (SINT)n;
}
