/* countryInit: fill the country settings from the host at start-up.
   When the host offers no country information the built-in settings stay. */
#include <string.h>
#include "k_host.h"
#include "dos.h"
#include "k_buf.h"
#include "k_country.h"

/* Offsets in the host's block. */
enum {
    CI_DATE = 0,       /* date format word */
    CI_CURR = 2,       /* currency symbol, 5 bytes, zero-terminated */
    CI_THOUS = 7,
    CI_DEC = 9,
    CI_DATESEP = 11,
    CI_TIMESEP = 13,
    CI_CURRFMT = 15,   /* bit 0 symbol after, bit 1 space between */
    CI_DIGITS = 16,
    CI_TIME = 17,      /* bit 0: 24-hour clock */
    CI_CURRLEN = 5
};

void countryFill(K_CONFIG *cfg, const UBYTE *info)
{
    unsigned i;

    cfg->dateOrder = info[CI_DATE];
    cfg->timeFormat = info[CI_TIME];
    cfg->currencyAfter = 0;
    cfg->currencyJoined = 1;
    switch (info[CI_CURRFMT]) {
    case 1: cfg->currencyAfter = 1; break;
    case 2: cfg->currencyJoined = 0; break;
    case 3: cfg->currencyAfter = 1; cfg->currencyJoined = 0; break;
    default: break;
    }
    cfg->currencyDecimals = info[CI_DIGITS];
    cfg->thousandsSep = (TEXT)info[CI_THOUS];
    cfg->decimalSep = (TEXT)info[CI_DEC];
    cfg->dateSep = (TEXT)info[CI_DATESEP];
    cfg->timeSep = (TEXT)info[CI_TIMESEP];
    /* The symbol field is 5 bytes; an unterminated one is cut there. */
    k_zfil(cfg->currencySymbol, sizeof cfg->currencySymbol);
    for (i = 0; i < CI_CURRLEN && info[CI_CURR + i]; i++)
        cfg->currencySymbol[i] = (TEXT)info[CI_CURR + i];
}

void countryInit(void)
{
    UBYTE info[64];   /* larger than the block, in case a host writes more */
    K_REGS r = k_regs(DOS_AX(DOS_FN_COUNTRY, 0), 0, 0, 0, info);   /* current country */
    K_CONFIG cfg;

    k_zfil(info, sizeof info);
    k_intraw(&r);
    if (r.carry)
        return;
    k_getctd(&cfg);
    countryFill(&cfg, info);
    k_setctd(&cfg);
}
