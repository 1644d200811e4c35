/* The country start-up's reading of the host's country information. */
#ifndef K_COUNTRY_H
#define K_COUNTRY_H

#include "k_time.h"

/* Size of the host's country information block (function 38h). */
#define K_CTYINFO 34

/* Set the host fields of cfg from a country information block. */
void countryFill(K_CONFIG *cfg, const UBYTE *info);

#endif
