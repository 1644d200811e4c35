/* The abnormal end of the process. */
#include "k_err.h"

void k_abort(void)
{
    k_exit(3);
}
