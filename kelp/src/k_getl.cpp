/* Read and edit one line from the console. */
#include "k_con.h"
#include "k_buf.h"

#define KEY_OK (K_XUPPER | K_XLOWER | K_XDIGIT | K_XPUNCT | K_XBLANK)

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
        } else if (len < max && (_XTYPE[k & 0xFF] & KEY_OK)) {
            buf[len++] = (TEXT)k;
            k_putch(k);
        }
    }
    k_print("\r\n");
    buf[len] = 0;
    return len;
}
