/* k_skipch, k_skipwh: step over a word or over white space. */
#include "k_buf.h"

TEXT *k_skipch(const TEXT *s)
{
    while (*s && !(_XTYPE[k_uch(*s)] & K_XSPACE))
        s++;
    return (TEXT *)s;
}

TEXT *k_skipwh(const TEXT *s)
{
    while (_XTYPE[k_uch(*s)] & K_XSPACE)   /* zero is not white space */
        s++;
    return (TEXT *)s;
}
