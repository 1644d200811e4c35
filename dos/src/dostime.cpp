/* Host times and the DOS date and time words, in local time. */
#include "dos_files.h"

void dos_time_pack(time_t t, uint16_t *date, uint16_t *tw)
{
    struct tm l;
    if (localtime_r(&t, &l) == nullptr || l.tm_year < 80) {
        l = {};
        l.tm_year = 80;
        l.tm_mday = 1;
    } else if (l.tm_year > 207) {
        // The year field has seven bits, so 207 - 80 = 127 is the last year it can hold.
        l = {};
        l.tm_year = 207;
        l.tm_mon = 11;
        l.tm_mday = 31;
        l.tm_hour = 23;
        l.tm_min = 59;
        l.tm_sec = 58;
    }
    int sec = l.tm_sec > 59 ? 59 : l.tm_sec;  /* a leap second */
    *date = (uint16_t)(((l.tm_year - 80) << 9) | ((l.tm_mon + 1) << 5) | l.tm_mday);
    *tw = (uint16_t)((l.tm_hour << 11) | (l.tm_min << 5) | (sec / 2));
}

time_t dos_time_unpack(uint16_t date, uint16_t t)
{
    struct tm l = {};
    l.tm_year = (date >> 9) + 80;
    // A month field of 0 gives -1 here, which mktime normalizes to December of the year before.
    l.tm_mon = ((date >> 5) & 0x0F) - 1;
    l.tm_mday = date & 0x1F;
    l.tm_hour = t >> 11;
    l.tm_min = (t >> 5) & 0x3F;
    l.tm_sec = (t & 0x1F) * 2;
    // With -1 mktime works out daylight saving itself; the initializer's 0 would claim standard
    // time and shift summer stamps.
    l.tm_isdst = -1;
    return mktime(&l);
}
