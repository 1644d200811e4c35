/* k_wkday: weekday of a day number, 0 = Monday (day 0 was a Monday). */
#include "k_time.h"

SINT k_wkday(ULONG day)
{
    return (SINT)(day % 7);
}
