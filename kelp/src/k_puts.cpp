/* A line, or one character, to standard output. */
#include "k_con.h"

#define PUTS_MAX 258

SINT k_puts(const TEXT *s)
{
    UINT n = 0;
    while (n < PUTS_MAX && s[n])    /* never looks past the limit */
        n++;
    writeStdout(s, n);
    return writeStdout("\r\n", 2);
}

SINT k_putch(SINT c)
{
    TEXT b = (TEXT)(c & 0xFF);
    return writeStdout(&b, 1);
}
