/* Read and edit one line from the console. */
#include "k_con.h"
#include "k_buf.h"

SINT k_getl(const TEXT *prompt, TEXT *buf, SINT max)
{
    SINT len = 0;
    SINT k;

    k_print("%s", prompt);
    /* The end of input ends the line as a CR would: no key can follow. */
    while ((k = k_getch()) != '\r' && k != K_KEYEND) {
        if (k == '\b') {
            if (len > 0) {
                len--;
                k_print("\b \b");
            }
        } else if (len < max && (_XTYPE[k & 0xFF] & K_XPRINT)) {
            buf[len++] = (TEXT)k;
            k_putch(k);
        }
    }
    k_print("\r\n");
    buf[len] = 0;
    return len;
}
