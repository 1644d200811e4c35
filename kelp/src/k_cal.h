/* Calendar helpers shared by the date routines; years count from 1900. */
#ifndef K_CAL_H
#define K_CAL_H

#include "k_types.h"

extern const UBYTE _MDAYS[2][12];   /* month lengths: ordinary, leap year */

static inline int isLeapYear(ULONG y)
{
    return y % 4 == 0 && (y % 100 != 0 || (y + 1900) % 400 == 0);
}

/* Leap years from 1900 up to the year before y. */
static inline ULONG leapDaysBefore(ULONG y)
{
    return y == 0 ? 0 : (y - 1) / 4 - (y - 1) / 100 + (y - 1 + 300) / 400;
}

#endif
