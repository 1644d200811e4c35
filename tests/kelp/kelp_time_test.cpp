// Calendar conversions, week numbers, names and country settings.
#include <gtest/gtest.h>
#include <string.h>
#include <time.h>
#include "kelp.h"
#include "dos_test.h"
#include "k_country.h"

namespace {

// Reference calendar, independent of the library: proleptic Gregorian
// day count from 1 January 1970 (negative before it).
long daysFromCivil(long y, unsigned m, unsigned d)   // m 1-12, d 1-31
{
    y -= m <= 2;
    long era = (y >= 0 ? y : y - 399) / 400;
    unsigned yoe = (unsigned)(y - era * 400);
    unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
    unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + (long)doe - 719468;
}

// Library day number of a calendar date.
ULONG dayOf(long y, unsigned m, unsigned d)
{
    return (ULONG)(daysFromCivil(y, m, d) + 25567);
}

struct Civil { long y; unsigned m, d; };
Civil civilFromDay(ULONG day)
{
    long z = (long)day - 25567 + 719468;
    long era = (z >= 0 ? z : z - 146096) / 146097;
    unsigned doe = (unsigned)(z - era * 146097);
    unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    long y = (long)yoe + era * 400;
    unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    unsigned mp = (5 * doy + 2) / 153;
    unsigned d = doy - (153 * mp + 2) / 5 + 1;
    unsigned m = mp < 10 ? mp + 3 : mp - 9;
    return {y + (m <= 2), m, d};
}

const ULONG kLastDay = dayOf(2155, 12, 31);

void setFirstWeekday(UBYTE w)
{
    K_CONFIG c;
    k_getctd(&c);
    c.firstWeekday = w;
    k_setctd(&c);
}

TEST(DaySecond, FromSecondsSince1970)
{
    struct Case { ULONG secs, day, sec; };
    const Case cases[] = {
        {0, 25567, 0}, {86399, 25567, 86399}, {86400, 25568, 0},
        {951782400u, dayOf(2000, 2, 29), 0},
        {4294967295u, 75277, 23295},
    };
    for (const Case &c : cases) {
        K_DAYSEC ds{1, 1};
        k_sttods(&c.secs, &ds);
        EXPECT_EQ(ds.day, c.day) << c.secs;
        EXPECT_EQ(ds.sec, c.sec) << c.secs;
    }
}

TEST(DaySecond, ToSecondsSince1970)
{
    struct Case { ULONG day, sec; SINT rc; ULONG secs; };
    const Case cases[] = {
        {25567, 0, 0, 0},
        {25566, 86399, -5, 0},
        {0, 0, -5, 0},
        {25567, 86400, -2, 0},
        {0, 86400, -2, 0},            // -2 whatever the day
        {0xFFFFFFFFu, 86400, -2, 0},
        {75277, 23295, 0, 4294967295u},
        {75277, 23296, -6, 0},
        {75278, 0, -6, 0},
        {0xFFFFFFFFu, 0, -6, 0},
        {dayOf(2000, 2, 29), 0, 0, 951782400u},
    };
    for (const Case &c : cases) {
        K_DAYSEC ds{c.day, c.sec};
        ULONG out = 12345;
        EXPECT_EQ(k_dstost(&ds, &out), c.rc) << c.day << " " << c.sec;
        EXPECT_EQ(out, c.rc == 0 ? c.secs : 12345u) << c.day << " " << c.sec;
    }
}

TEST(Calendar, DateOfDayAtBoundaries)
{
    struct Case { ULONG day, sec; SINT rc; int y, mon, d, yd, h, mi, s; };
    const Case cases[] = {
        {0, 0, 0, 0, 0, 0, 0, 0, 0, 0},                    // 1900-01-01
        {58, 0, 0, 0, 1, 27, 58, 0, 0, 0},                 // 1900-02-28
        {59, 0, 0, 0, 2, 0, 59, 0, 0, 0},                  // 1900-03-01: no 29 Feb
        {364, 0, 0, 0, 11, 30, 364, 0, 0, 0},              // 1900-12-31
        {365, 0, 0, 1, 0, 0, 0, 0, 0, 0},                  // 1901-01-01
        {25567, 0, 0, 70, 0, 0, 0, 0, 0, 0},               // 1970-01-01
        {36583, 0, 0, 100, 1, 28, 59, 0, 0, 0},            // 2000-02-29
        {36889, 0, 0, 100, 11, 30, 365, 0, 0, 0},          // 2000-12-31
        {73108, 0, 0, 200, 2, 0, 59, 0, 0, 0},             // 2100-03-01
        {75277, 23295, 0, 206, 1, 6, 37, 6, 28, 15},       // last second since 1970
        {93501, 86399, 0, 255, 11, 30, 364, 23, 59, 59},   // 2155-12-31
        {93502, 0, -6, 0, 0, 0, 0, 0, 0, 0},               // 2156-01-01
        {93600, 0, -6, 0, 0, 0, 0, 0, 0, 0},
        {0xFFFFFFFFu, 0, -6, 0, 0, 0, 0, 0, 0, 0},
        {0, 86400, -2, 0, 0, 0, 0, 0, 0, 0},
    };
    for (const Case &c : cases) {
        K_DAYSEC ds{c.day, c.sec};
        K_DATE dt;
        memset(&dt, 0xAB, sizeof dt);
        SINT rc = k_dstodt(&ds, &dt);
        EXPECT_EQ(rc, c.rc) << c.day;
        if (rc != 0)
            continue;
        EXPECT_EQ(dt.year, c.y) << c.day;
        EXPECT_EQ(dt.month, c.mon) << c.day;
        EXPECT_EQ(dt.day, c.d) << c.day;
        EXPECT_EQ(dt.yday, c.yd) << c.day;
        EXPECT_EQ(dt.hour, c.h) << c.day;
        EXPECT_EQ(dt.minute, c.mi) << c.day;
        EXPECT_EQ(dt.second, c.s) << c.day;
    }
    EXPECT_EQ(kLastDay, 93501u);
}

TEST(Calendar, DayOfDateChecksFields)
{
    struct Case { int y, mon, d, h, mi, s; SINT rc; ULONG day, sec; };
    const Case cases[] = {
        {0, 1, 28, 0, 0, 0, -2, 0, 0},            // 29 Feb 1900
        {100, 1, 28, 0, 0, 0, 0, 36583, 0},       // 29 Feb 2000
        {200, 1, 28, 0, 0, 0, -2, 0, 0},          // 29 Feb 2100
        {0, 0, 0, 0, 0, 0, 0, 0, 0},
        {70, 0, 0, 0, 0, 1, 0, 25567, 1},
        {255, 11, 30, 23, 59, 59, 0, 93501, 86399},
        {0, 12, 0, 0, 0, 0, -2, 0, 0},
        {0, 3, 30, 0, 0, 0, -2, 0, 0},            // 31 April
        {0, 0, 30, 24, 0, 0, -2, 0, 0},
        {0, 0, 30, 0, 60, 0, -2, 0, 0},
        {0, 0, 30, 0, 0, 60, -2, 0, 0},
    };
    for (const Case &c : cases) {
        K_DATE dt{(UBYTE)c.y, (UBYTE)c.mon, (UBYTE)c.d, (UBYTE)c.h, (UBYTE)c.mi, (UBYTE)c.s, 999};
        K_DAYSEC ds{7, 7};
        EXPECT_EQ(k_dttods(&dt, &ds), c.rc) << c.y << "/" << c.mon << "/" << c.d;
        EXPECT_EQ(ds.day, c.rc == 0 ? c.day : 7u);
        EXPECT_EQ(ds.sec, c.rc == 0 ? c.sec : 7u);
    }
}

// Every day of 1900-2155 against the reference calendar, both ways.
TEST(Calendar, EveryDayRoundTrips)
{
    long lastYear = -1;
    unsigned yday = 0;
    for (ULONG day = 0; day <= kLastDay; day++) {
        K_DAYSEC ds{day, (ULONG)(day * 37 % 86400)}, back{0, 0};
        K_DATE dt;
        ASSERT_EQ(k_dstodt(&ds, &dt), 0) << day;
        Civil c = civilFromDay(day);
        yday = c.y == lastYear ? yday + 1 : 0;
        lastYear = c.y;
        ASSERT_EQ(dt.year + 1900, c.y) << day;
        ASSERT_EQ(dt.month + 1u, c.m) << day;
        ASSERT_EQ(dt.day + 1u, c.d) << day;
        ASSERT_EQ(dt.yday, yday) << day;
        ASSERT_EQ(ds.sec, dt.hour * 3600u + dt.minute * 60u + dt.second) << day;
        ASSERT_EQ(k_dttods(&dt, &back), 0) << day;
        ASSERT_EQ(back.day, day);
        ASSERT_EQ(back.sec, ds.sec);
        ASSERT_EQ(k_wkday(day), (SINT)((daysFromCivil(c.y, c.m, c.d) % 7 + 7 + 3) % 7)) << day;
        if (c.d == 1) {
            ASSERT_EQ(k_dayinm(dt.year, dt.month),
                      (SINT)(daysFromCivil(c.m == 12 ? c.y + 1 : c.y, c.m % 12 + 1, 1)
                             - daysFromCivil(c.y, c.m, 1)));
        }
    }
}

TEST(Calendar, DaysInMonth)
{
    struct Case { UINT y, m; SINT want; };
    const Case cases[] = {
        {0, 1, 28}, {100, 1, 29}, {200, 1, 28}, {104, 1, 29}, {255, 1, 28},
        {0, 0, 31}, {0, 3, 30}, {0, 11, 31}, {0, 12, -2}, {0, 0xFFFF, -2},
    };
    for (const Case &c : cases)
        EXPECT_EQ(k_dayinm(c.y, c.m), c.want) << c.y << "/" << c.m;
}

TEST(Calendar, Weekday)
{
    EXPECT_EQ(k_wkday(0), 0);                      // Monday 1 January 1900
    EXPECT_EQ(k_wkday(25567), 3);                  // Thursday 1 January 1970
    EXPECT_EQ(k_wkday(dayOf(2021, 1, 1)), 4);      // Friday
    EXPECT_EQ(k_wkday(0xFFFFFFFFu), (SINT)(0xFFFFFFFFu % 7));
}

int isoWeek(ULONG day)
{
    K_DAYSEC ds{day, 0};
    K_DATE dt;
    EXPECT_EQ(k_dstodt(&ds, &dt), 0);
    struct tm tm;
    memset(&tm, 0, sizeof tm);
    tm.tm_year = dt.year;
    tm.tm_mon = dt.month;
    tm.tm_mday = dt.day + 1;
    tm.tm_yday = dt.yday;
    tm.tm_wday = (k_wkday(day) + 1) % 7;           // tm counts from Sunday
    char buf[8];
    strftime(buf, sizeof buf, "%V", &tm);
    return atoi(buf);
}

TEST(WeekNumber, MondayGivesIsoWeeks)
{
    struct Case { int y; unsigned m, d; SINT want; };
    const Case cases[] = {
        {2021, 1, 1, 53}, {2021, 1, 4, 1}, {2024, 12, 31, 1}, {2026, 12, 28, 53},
        {1900, 1, 1, 1}, {2000, 1, 1, 52}, {2004, 12, 31, 53}, {2005, 1, 2, 53},
        {2008, 12, 29, 1}, {2020, 12, 31, 53},
    };
    for (const Case &c : cases)
        EXPECT_EQ(k_weekno(dayOf(c.y, c.m, c.d)), c.want) << c.y << "-" << c.m << "-" << c.d;

    for (ULONG day = 0; day <= kLastDay; day++) {
        SINT n = k_weekno(day);
        if (n == -6) {
            // Only the last week of 2155 may reach past the range.
            ASSERT_GT(day, kLastDay - 7) << day;
            continue;
        }
        ASSERT_EQ(n, isoWeek(day)) << day;
    }
}

TEST(WeekNumber, SundayFirstHandChecked)
{
    setFirstWeekday(6);
    struct Case { int y; unsigned m, d; SINT want; };
    const Case cases[] = {
        {1900, 1, 1, -6},    // its week starts on Sunday 31 December 1899
        {1900, 1, 6, -6},
        {1900, 1, 7, 2},     // that first week held six days of 1900
        {2019, 12, 28, 52},
        {2019, 12, 29, 1},   // Sunday-to-Saturday week holding 1-4 January 2020
        {2020, 1, 4, 1},
        {2020, 1, 5, 2},
        {2020, 12, 27, 53},
        {2021, 1, 1, 53},    // Friday: only two days of 2021 in its week
        {2021, 1, 2, 53},
        {2021, 1, 3, 1},
        {2024, 12, 31, 1},   // week of 29 December 2024 holds 1-4 January 2025
    };
    for (const Case &c : cases)
        EXPECT_EQ(k_weekno(dayOf(c.y, c.m, c.d)), c.want) << c.y << "-" << c.m << "-" << c.d;
}

// Any first weekday: a week belongs to the year of its fourth day and
// week 1 is the one whose fourth day falls in 1-7 January.
TEST(WeekNumber, EveryFirstWeekdayFollowsFourthDayRule)
{
    for (UBYTE w = 0; w < 7; w++) {
        setFirstWeekday(w);
        for (ULONG day = 0; day <= kLastDay; day++) {
            long start = (long)day - (long)((k_wkday(day) + 7 - w) % 7);
            long fourth = start + 3;
            SINT n = k_weekno(day);
            if (start < 0 || fourth > (long)kLastDay || n == -6) {
                ASSERT_TRUE(n == -6 || start >= 0) << "w " << (int)w << " day " << day;
                ASSERT_TRUE(start < 0 || (ULONG)start + 7 > kLastDay) << day;
                continue;
            }
            K_DAYSEC ds{(ULONG)fourth, 0};
            K_DATE dt;
            ASSERT_EQ(k_dstodt(&ds, &dt), 0);
            ASSERT_EQ(n, dt.yday / 7 + 1) << "w " << (int)w << " day " << day;
        }
    }
}

TEST(WeekNumber, FirstWeekdayAboveSixWrapsIntoTheWeek)
{
    ULONG day = dayOf(2021, 1, 2);
    setFirstWeekday(6);
    SINT sunday = k_weekno(day);
    setFirstWeekday(13);
    EXPECT_EQ(k_weekno(day), sunday);
}

TEST(Names, DaysMonthsAmPm)
{
    struct Case { int which; SINT v; const char *want; };
    const Case cases[] = {
        {0, 0, "Monday"}, {0, 2, "Wednesday"}, {0, 6, "Sunday"}, {0, 7, "Monday"},
        {0, -1, "Sunday"},
        {1, 0, "January"}, {1, 8, "September"}, {1, 11, "December"}, {1, 12, "January"},
        {1, -1, "December"},
        {2, 0, "am"}, {2, 1, "pm"}, {2, -5, "pm"},
    };
    for (const Case &c : cases) {
        char buf[16];
        memset(buf, '#', sizeof buf);
        TEXT *end = c.which == 0 ? k_nmday(buf, c.v)
                  : c.which == 1 ? k_nmmon(buf, c.v) : k_getampmtext(buf, c.v);
        EXPECT_STREQ(buf, c.want);
        EXPECT_EQ(end, buf + strlen(c.want));
        EXPECT_EQ(end[1], '#');
    }
}

TEST(Names, SuffixTable)
{
    char buf[100];
    memset(buf, '#', sizeof buf);
    k_getsuffixes(buf);
    for (int day = 1; day <= 31; day++) {
        const char *want = (day == 1 || day == 21 || day == 31) ? "st"
                         : (day == 2 || day == 22) ? "nd"
                         : (day == 3 || day == 23) ? "rd" : "th";
        EXPECT_EQ(0, memcmp(buf + (day - 1) * 3, want, 3)) << day;   // with its zero
    }
    EXPECT_EQ(buf[93], '#');
}

TEST(Country, BuiltInSettings)
{
    K_CONFIG c;
    memset(&c, 0xAB, sizeof c);
    k_getctd(&c);
    const UBYTE want[40] = {
        44, 0, 0, 0, 1, 1, 0, 1, 2, 1, 1, ',', '.', '/', ':',
        0x9C, 0, 0, 0, 0, 0, 0, 0, 0, 0,
        0, 0, 3, 3, 31, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    };
    ASSERT_EQ(sizeof c, sizeof want);
    EXPECT_EQ(0, memcmp(&c, want, sizeof want));
    EXPECT_EQ(c.firstWeekday, 0);
    EXPECT_EQ(c.currencyDecimals, 2);
}

TEST(Country, SetReplacesWholeRecord)
{
    K_CONFIG c, back;
    memset(&c, 0x5A, sizeof c);
    k_setctd(&c);
    memset(&back, 0, sizeof back);
    k_getctd(&back);
    EXPECT_EQ(0, memcmp(&c, &back, sizeof c));
}

TEST(Country, FillFromHostBlock)
{
    UBYTE info[K_CTYINFO] = {};
    info[0] = 2;                       // year-month-day
    memcpy(info + 2, "DM", 3);
    info[7] = '.'; info[9] = ','; info[11] = '-'; info[13] = '.';
    info[15] = 3;
    info[16] = 0;
    info[17] = 0;                      // 12-hour clock
    K_CONFIG c;
    k_getctd(&c);
    K_CONFIG before = c;
    countryFill(&c, info);
    EXPECT_EQ(c.dateOrder, 2);
    EXPECT_EQ(c.timeFormat, 0);
    EXPECT_EQ(c.currencyAfter, 1);
    EXPECT_EQ(c.currencyJoined, 0);
    EXPECT_EQ(c.currencyDecimals, 0);
    EXPECT_EQ(c.thousandsSep, '.');
    EXPECT_EQ(c.decimalSep, ',');
    EXPECT_EQ(c.dateSep, '-');
    EXPECT_EQ(c.timeSep, '.');
    EXPECT_EQ(0, memcmp(c.currencySymbol, "DM\0\0\0\0\0\0\0", 9));
    // Fields the host does not set stay as they were.
    EXPECT_EQ(c.reserved0, before.reserved0);
    EXPECT_EQ(c.firstWeekday, before.firstWeekday);
    EXPECT_EQ(0, memcmp(c.reserved25, before.reserved25, sizeof c.reserved25));
}

TEST(Country, CurrencyStyles)
{
    struct Case { UBYTE style, after, joined; };
    const Case cases[] = {{0, 0, 1}, {1, 1, 1}, {2, 0, 0}, {3, 1, 0}, {4, 0, 1}, {0xFF, 0, 1}};
    for (const Case &s : cases) {
        UBYTE info[K_CTYINFO] = {};
        info[15] = s.style;
        K_CONFIG c;
        k_getctd(&c);
        c.currencyAfter = 7;
        c.currencyJoined = 7;
        countryFill(&c, info);
        EXPECT_EQ(c.currencyAfter, s.after) << (int)s.style;
        EXPECT_EQ(c.currencyJoined, s.joined) << (int)s.style;
    }
}

TEST(Country, UnterminatedSymbolIsCutAtItsField)
{
    UBYTE info[K_CTYINFO];
    memset(info, 'X', sizeof info);
    memcpy(info + 2, "ABCDE", 5);
    K_CONFIG c;
    k_getctd(&c);
    memset(c.currencySymbol, '#', sizeof c.currencySymbol);
    countryFill(&c, info);
    EXPECT_EQ(0, memcmp(c.currencySymbol, "ABCDE\0\0\0\0", 9));
    EXPECT_EQ(c.thousandsSep, 'X');
}

TEST(Country, FailingHostKeepsBuiltIns)
{
    K_CONFIG before, after;
    k_getctd(&before);
    dos_test_fail(DOS_FN_COUNTRY, 2);
    countryInit();
    k_getctd(&after);
    EXPECT_EQ(0, memcmp(&before, &after, sizeof before));
}

}  // namespace
