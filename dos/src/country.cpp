/* 38h: country information, taken from the process's locale.

   The locale is the one the program has set, else the one its
   environment names (LC_ALL, then the category's own variable, then
   LANG). Under the C or POSIX locale there is no country to report: the
   call fails with error 2 and the caller keeps its own settings.

   DS:DX receives the 34-byte record of host version 3 and later:
     0  date format word: 0 month-day-year, 1 day-month-year, 2 year-month-day
     2  currency symbol, zero-terminated (5 bytes)
     7  thousands, 9 decimal, 11 date, 13 time separator (2 bytes each)
     15 currency format: bit 0 symbol after the amount, bit 1 a blank between
     16 digits after the decimal point
     17 time format: bit 0 set for the 24-hour clock
     18 case-map routine (none here: 0), 22 data-list separator,
     24 reserved (zeros)
   BX receives the country code. Text is in code page 850; a character the
   code page lacks falls back as described at each field. */
#include "dos_impl.h"

#include <langinfo.h>
#include <limits.h>
#include <locale.h>
#include <stdlib.h>
#include <string.h>
#include <wchar.h>

enum { RECORD = 34 };

/* Code page 850 for U+00A0 to U+00FF (the code page holds all of them). */
static const uint8_t latin1[96] = {
    0xFF, 0xAD, 0xBD, 0x9C, 0xCF, 0xBE, 0xDD, 0xF5, 0xF9, 0xB8, 0xA6, 0xAE, 0xAA, 0xF0, 0xA9, 0xEE,
    0xF8, 0xF1, 0xFD, 0xFC, 0xEF, 0xE6, 0xF4, 0xFA, 0xF7, 0xFB, 0xA7, 0xAF, 0xAC, 0xAB, 0xF3, 0xA8,
    0xB7, 0xB5, 0xB6, 0xC7, 0x8E, 0x8F, 0x92, 0x80, 0xD4, 0x90, 0xD2, 0xD3, 0xDE, 0xD6, 0xD7, 0xD8,
    0xD1, 0xA5, 0xE3, 0xE0, 0xE2, 0xE5, 0x99, 0x9E, 0x9D, 0xEB, 0xE9, 0xEA, 0x9A, 0xED, 0xE8, 0xE1,
    0x85, 0xA0, 0x83, 0xC6, 0x84, 0x86, 0x91, 0x87, 0x8A, 0x82, 0x88, 0x89, 0x8D, 0xA1, 0x8C, 0x8B,
    0xD0, 0xA4, 0x95, 0xA2, 0x93, 0xE4, 0x94, 0xF6, 0x9B, 0x97, 0xA3, 0x96, 0x81, 0xEC, 0xE7, 0x98,
};

/* Telephone codes, the host's country codes, for the territories most
   often met; any other reports 1. */
static const struct { char t[3]; uint16_t code; } countries[] = {
    {"US", 1}, {"CA", 2}, {"NL", 31}, {"BE", 32}, {"FR", 33}, {"ES", 34},
    {"HU", 36}, {"IT", 39}, {"CH", 41}, {"AT", 43}, {"GB", 44}, {"DK", 45},
    {"SE", 46}, {"NO", 47}, {"PL", 48}, {"DE", 49}, {"BR", 55}, {"AU", 61},
    {"JP", 81}, {"PT", 351}, {"IE", 353}, {"FI", 358},
};

static int plain(const char *name)
{
    return name == nullptr || *name == 0 || strcmp(name, "C") == 0 ||
           strcmp(name, "POSIX") == 0 || strncmp(name, "C.", 2) == 0;
}

/* The locale name in force for one category. */
static const char *nameOf(int category, const char *variable)
{
    const char *n = setlocale(category, nullptr);
    if (!plain(n))
        return n;
    if ((n = getenv("LC_ALL")) != nullptr && *n)
        return n;
    if ((n = getenv(variable)) != nullptr && *n)
        return n;
    return getenv("LANG");
}

/* Convert the locale's text s to code page 850 into out (cap bytes with
   the zero); 0 when a character has no place in the code page or the
   text does not fit. */
static int toCodePage(const char *s, char *out, size_t cap)
{
    mbstate_t st;
    size_t i = 0, n, left = strlen(s);
    wchar_t wc;

    memset(&st, 0, sizeof st);
    while (left) {
        n = mbrtowc(&wc, s, left, &st);
        if (n == 0 || n > left || i + 1 >= cap)
            return 0;
        if (wc > 0 && wc < 0x80)
            out[i++] = (char)wc;
        else if (wc >= 0xA0 && wc <= 0xFF)
            out[i++] = (char)latin1[wc - 0xA0];
        else
            return 0;
        s += n;
        left -= n;
    }
    out[i] = 0;
    return 1;
}

/* A separator: its first character in the code page, else fallback. */
static char separator(const char *s, char fallback)
{
    char c[8];
    return (s && *s && toCodePage(s, c, sizeof c)) ? c[0] : fallback;
}

/* The date orders of the record's first word. */
enum { MONTH_FIRST = 0, DAY_FIRST = 1, YEAR_FIRST = 2 };

/* The conversion of the next directive in the format at *f, its flags
   and modifiers skipped, with *f left behind it; 0 when none is left. */
static int directive(const char **f)
{
    const char *p = *f;
    for (; *p; p++) {
        if (*p != '%' || p[1] == 0)
            continue;
        p++;
        while (strchr("EO-_0^#", *p) && p[1])
            p++;
        *f = p + 1;
        return (unsigned char)*p;
    }
    *f = p;
    return 0;
}

/* The separator a format writes at s, behind a directive: the text up
   to the next directive, by its first character (separator); fallback
   when there is none or it is longer than a separator may be. */
static char textSeparator(const char *s, char fallback)
{
    char one[8] = {0};
    const char *end = strchr(s, '%');
    size_t n = end ? (size_t)(end - s) : strlen(s);
    if (n >= sizeof one)
        return fallback;
    memcpy(one, s, n);
    return separator(one, fallback);
}

/* Order and separator of the fields of a date format: the order of the
   first field it names (day first when it names none), the separator
   behind that field's directive. */
static int dateOrder(const char *f, char *sep)
{
    int order = -1, c;
    const char *after = nullptr;

    while (order < 0 && (c = directive(&f)) != 0) {
        switch (c) {
        case 'D': *sep = '/'; return MONTH_FIRST;
        case 'F': *sep = '-'; return YEAR_FIRST;
        case 'd': case 'e': order = DAY_FIRST; break;
        case 'm': case 'b': case 'B': case 'h': order = MONTH_FIRST; break;
        case 'y': case 'Y': case 'C': case 'G': order = YEAR_FIRST; break;
        default: break;
        }
        after = f;
    }
    if (after)
        *sep = textSeparator(after, *sep);
    return order < 0 ? DAY_FIRST : order;
}

/* 1 for a 24-hour clock; the separator behind the hour. */
static int clock24(const char *f, char *sep)
{
    int c;

    while ((c = directive(&f)) != 0) {
        switch (c) {
        case 'T': case 'R': *sep = ':'; return 1;
        case 'r': *sep = ':'; return 0;
        case 'H': case 'k': case 'I': case 'l':
            *sep = textSeparator(f, *sep);
            return c == 'H' || c == 'k';
        default: break;
        }
    }
    return 1;
}

static uint16_t countryCode(const char *name)
{
    const char *u = name ? strchr(name, '_') : nullptr;
    if (u && u[1] && u[2])
        for (const auto &c : countries)
            if (u[1] == c.t[0] && u[2] == c.t[1])
                return c.code;
    return 1;
}

/* The locale of the categories the record draws on, or 0 when every one
   of them is the C locale (or cannot be loaded). */
static locale_t countryLocale(const char **monetary)
{
    static const struct { int cat, mask; const char *var; } cats[] = {
        {LC_TIME, LC_TIME_MASK, "LC_TIME"},
        {LC_NUMERIC, LC_NUMERIC_MASK, "LC_NUMERIC"},
        {LC_MONETARY, LC_MONETARY_MASK, "LC_MONETARY"},
        {LC_CTYPE, LC_CTYPE_MASK, "LC_CTYPE"},
    };
    locale_t loc = newlocale(LC_ALL_MASK, "C", (locale_t)0);
    int found = 0;

    for (const auto &c : cats) {
        const char *n = nameOf(c.cat, c.var);
        locale_t next;
        if (loc == (locale_t)0 || plain(n))
            continue;
        next = newlocale(c.mask, n, loc);
        if (next == (locale_t)0)
            continue;
        loc = next;
        if (c.cat != LC_CTYPE)
            found = 1;
        if (c.cat == LC_MONETARY)
            *monetary = n;
    }
    if (!found && loc != (locale_t)0) {
        freelocale(loc);
        loc = (locale_t)0;
    }
    return loc;
}

static void fill(uint8_t *rec)
{
    const struct lconv *lc = localeconv();
    char sym[5], thou, dec, dsep = '/', tsep = ':';
    int order = dateOrder(nl_langinfo(D_FMT), &dsep);
    int h24 = clock24(nl_langinfo(T_FMT), &tsep);
    int after = lc->p_cs_precedes == 0;
    int blank = lc->p_sep_by_space == 1;
    int digits = lc->frac_digits == CHAR_MAX ? 2 : lc->frac_digits;

    if (!toCodePage(lc->currency_symbol, sym, sizeof sym)) {
        /* No place in the code page (the euro sign, for one): the
           international symbol, "EUR", without its blank. */
        memset(sym, 0, sizeof sym);
        for (int i = 0; i < 3 && lc->int_curr_symbol[i] > ' '; i++)
            sym[i] = lc->int_curr_symbol[i];
    }
    dec = separator(lc->decimal_point, '.');
    thou = separator(*lc->thousands_sep ? lc->thousands_sep : lc->mon_thousands_sep,
                     dec == ',' ? '.' : ',');
    if (thou == 0)
        thou = ' ';

    memset(rec, 0, RECORD);
    rec[0] = (uint8_t)order;
    memcpy(rec + 2, sym, sizeof sym);
    rec[7] = (uint8_t)thou;
    rec[9] = (uint8_t)dec;
    rec[11] = (uint8_t)dsep;
    rec[13] = (uint8_t)tsep;
    rec[15] = (uint8_t)((after ? 1 : 0) | (blank ? 2 : 0));
    rec[16] = (uint8_t)(digits < 0 || digits > 9 ? 2 : digits);
    rec[17] = (uint8_t)(h24 ? 1 : 0);
    rec[22] = dec == ',' ? ';' : ',';
}

int dos_fn_country(DOS_REGS *r)
{
    const char *monetary = nullptr;
    locale_t loc;
    int e = DOS_E_NOFILE;  /* no country to report */

    if (r->ds != nullptr && (loc = countryLocale(&monetary)) != (locale_t)0) {
        locale_t old = uselocale(loc);
        fill((uint8_t *)r->ds);
        uselocale(old);
        freelocale(loc);
        r->bx = countryCode(monetary);
        e = 0;
    }
    return e;
}
