/* k_dayinm: days in a month of a year. */
#include "k_time.h"
#include "k_cal.h"
#include "k_err.h"

SINT k_dayinm(UINT year, UINT month)
{
    if (month > 11)
        return K_ERR_ARGS;
    return _MDAYS[isLeapYear(year)][month];
}
