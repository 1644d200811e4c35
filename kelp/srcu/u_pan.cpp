/* Report a failed step and stop abnormally. */
#include "u_util.h"
#include "k_err.h"
#include "k_con.h"

void upanic(const TEXT *what, SINT code)
{
    uerror(what, code);
    k_printf("Program terminated abnormally");
    k_abort();
}
