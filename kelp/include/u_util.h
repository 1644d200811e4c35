/* The utility layer: reports of failed steps. */
#ifndef U_UTIL_H
#define U_UTIL_H

#include "k_types.h"

/* Report on standard output that the step what failed, with the text of
   code when it is not 0: CR LF, "<what> failed - <text>", CR LF. */
void uerror(const TEXT *what, SINT code);

/* uerror, then "Program terminated abnormally" and k_abort. */
[[noreturn]] void upanic(const TEXT *what, SINT code);

#endif
