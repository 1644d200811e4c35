/* English names of days and months, day suffixes and the am/pm texts. */
#include "k_buf.h"
#include "k_time.h"

static const TEXT *const days[7] = {
    "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday", "Sunday",
};

static const TEXT *const months[12] = {
    "January", "February", "March", "April", "May", "June", "July",
    "August", "September", "October", "November", "December",
};

/* Entry i is the suffix of day i + 1, two letters and a zero. */
static const TEXT suffixes[93] =
    "st\0nd\0rd\0th\0th\0th\0th\0th\0th\0th\0"
    "th\0th\0th\0th\0th\0th\0th\0th\0th\0th\0"
    "st\0nd\0rd\0th\0th\0th\0th\0th\0th\0th\0"
    "st";

/* Negative values are taken modulo too, so no value reads outside a table. */
static unsigned wrap(SINT v, unsigned n)
{
    int r = v % (int)n;

    return (unsigned)(r < 0 ? r + (int)n : r);
}

TEXT *k_nmday(TEXT *buf, SINT weekday)
{
    return k_scpy(buf, days[wrap(weekday, 7)]);
}

TEXT *k_nmmon(TEXT *buf, SINT month)
{
    return k_scpy(buf, months[wrap(month, 12)]);
}

TEXT *k_getampmtext(TEXT *buf, SINT pm)
{
    return k_scpy(buf, pm ? "pm" : "am");
}

void k_getsuffixes(TEXT *buf)
{
    k_bcpy(buf, suffixes, sizeof suffixes);
}
