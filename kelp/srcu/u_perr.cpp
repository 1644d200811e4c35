/* Report a failed step on standard output. */
#include "u_util.h"
#include "k_err.h"
#include "k_con.h"

void uerror(const TEXT *what, SINT code)
{
    if (code != 0) {
        TEXT text[128];
        k_errs(text, code);
        k_printf("\r\n%s failed - %s", what, text);
    } else {
        k_printf("\r\n%s failed", what);
    }
}
