/* The start-up sequence of the host run time. */
#include "k_start.h"
#include "k_alloc.h"
#include "k_cmd.h"
#include "k_time.h"

void k_startup(void)
{
    k_ainit();
    captureCommandLine();
    countryInit();
}
