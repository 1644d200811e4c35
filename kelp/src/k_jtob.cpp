/* The field justifier. */
#include "k_fmt.h"
#include "k_field.h"

static TEXT *fill(TEXT *p, const TEXT *end, int n, TEXT c)
{
    for (; n > 0 && p != end; n--)
        *p++ = c;
    return p;
}

static TEXT *copy(TEXT *p, const TEXT *end, const TEXT *s, int n)
{
    for (; n > 0 && p != end; n--)
        *p++ = *s++;
    return p;
}

TEXT *k_field(TEXT *out, const TEXT *end, SINT width, const TEXT *src,
              SINT len, SINT mode, SINT fillc)
{
    int w = width, n = len, right = 0;
    TEXT c = (TEXT)(fillc & 0xFF);

    /* A negative length counts as none, and any negative width as no
       width at all: a width below -1 (only an argument can give one)
       would otherwise cut the source to a negative length. */
    if (n < 0)
        n = 0;
    if (w < 0)
        w = n;
    if (n > w)
        n = w;
    if (mode == K_JLEFT) {
        out = copy(out, end, src, n);
        return fill(out, end, w - n, c);
    }
    if (mode == K_JCENTRE) {
        right = (w - n) / 2;    /* the odd byte of padding goes left */
        w -= right;
    }
    out = fill(out, end, w - n, c);     /* right, and the left of centre */
    out = copy(out, end, src, n);
    return fill(out, end, right, c);
}

TEXT *k_jtob(TEXT *out, SINT width, const TEXT *src, SINT len, SINT mode, SINT fill)
{
    return k_field(out, nullptr, width, src, len, mode, fill);
}
