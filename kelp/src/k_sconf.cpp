/* k_sconf: fold a text in place (capitals, accents removed). */
#include "k_buf.h"

void k_sconf(TEXT *s)
{
    for (; *s; s++)
        *s = (TEXT)_XFOLD[k_uch(*s)];
}
