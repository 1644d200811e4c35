/* Date and time, country settings. */
#ifndef K_TIME_H
#define K_TIME_H

#include "k_types.h"

/* A moment as a day and a second: day 0 is Monday 1 January 1900. */
typedef struct K_DAYSEC {
    ULONG day;   /* days since 1 January 1900 */
    ULONG sec;   /* seconds since midnight, 0-86399 */
} K_DAYSEC;

/* A broken-down date and time, 1900-2155; everything counts from 0. */
typedef struct K_DATE {
    UBYTE year;    /* years since 1900 */
    UBYTE month;   /* 0 = January */
    UBYTE day;     /* day of the month, 0 = the 1st */
    UBYTE hour;
    UBYTE minute;
    UBYTE second;
    UWORD yday;    /* day of the year, 0 = 1 January */
} K_DATE;

/* Country settings; the library holds one record, filled at start-up
   from the host. */
typedef struct K_CONFIG {
    ULONG reserved0;
    UBYTE dateOrder;        /* 0 month-day-year, 1 day-month-year, 2 year-month-day */
    UBYTE timeFormat;       /* 0 12-hour, 1 24-hour */
    UBYTE currencyAfter;    /* 1: symbol after the amount */
    UBYTE currencyJoined;   /* 1: no space between symbol and amount */
    UBYTE currencyDecimals;
    UBYTE reserved9;
    UBYTE reserved10;
    TEXT thousandsSep;
    TEXT decimalSep;
    TEXT dateSep;
    TEXT timeSep;
    TEXT currencySymbol[9]; /* zero-terminated */
    UBYTE firstWeekday;     /* 0 Monday to 6 Sunday */
    UBYTE reserved25[15];
} K_CONFIG;

/* Day numbers of 1 January 1970 and of the first day past 2155. */
#define K_DAY1970  25567UL
#define K_DAYEND   93502UL

void k_sttods(const ULONG *secs, K_DAYSEC *ds);   /* seconds since 1970 */
SINT k_dstost(const K_DAYSEC *ds, ULONG *secs);   /* 0, -2, -5, -6 */
SINT k_dstodt(const K_DAYSEC *ds, K_DATE *dt);    /* 0, -2, -6 */
SINT k_dttods(const K_DATE *dt, K_DAYSEC *ds);    /* 0, -2 */
SINT k_dayinm(UINT year, UINT month);             /* days, or -2 */
SINT k_wkday(ULONG day);                          /* 0 = Monday */
SINT k_weekno(ULONG day);                         /* 1-53, or -6 */

/* Names: each copies a zero-terminated text and returns its zero. */
TEXT *k_nmday(TEXT *buf, SINT weekday);    /* weekday mod 7, 0 = Monday */
TEXT *k_nmmon(TEXT *buf, SINT month);      /* month mod 12, 0 = January */
TEXT *k_getampmtext(TEXT *buf, SINT pm);   /* "pm" when pm is not 0 */
void k_getsuffixes(TEXT *buf);             /* 31 x 3 bytes: "st", "nd", ... */

void k_getctd(K_CONFIG *cfg);
void k_setctd(const K_CONFIG *cfg);

/* Start-up: ask the host (function 38h) for its country information and
   fill the settings from it; when the host fails the built-in values
   stay. */
void countryInit(void);

#endif
