/* Month lengths of an ordinary and of a leap year. */
#include "k_cal.h"

const UBYTE _MDAYS[2][12] = {
    {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31},
    {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31},
};
