/* k_stoi: read a signed 16-bit decimal number. */
#include "k_conv.h"
#include "k_err.h"

SINT k_stoi(const TEXT **text, SWORD *result)
{
    const TEXT *p = *text;
    unsigned bound = 32767;
    int neg = 0;
    UWORD mag;
    SINT rc;

    if (*p == '-') {
        neg = 1;
        bound = 32768;
        p++;
    } else if (*p == '+') {
        p++;
    }
    rc = k_stog(&p, &mag, 10);
    if (rc != 0)
        return rc;
    *result = (SWORD)mag;        /* on overflow the magnitude stays here */
    if (mag > bound)
        return K_ERR_OVERFLOW;
    if (neg)
        *result = (SWORD)(0u - mag);
    *text = p;
    return 0;
}
