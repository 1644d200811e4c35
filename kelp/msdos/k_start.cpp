/* The start-up sequence of the host run time. */
#include "k_start.h"

void k_ainit(void);
void captureCommandLine(void);
void countryInit(void);

void k_startup(void)
{
    k_ainit();
    captureCommandLine();
    countryInit();
}
