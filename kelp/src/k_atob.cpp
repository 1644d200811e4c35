/* The format engine: k_atob, its bounded form k_atobn, and k_atos. */
#include "k_fmt.h"
#include "k_field.h"
#include "k_buf.h"
#include "k_conv.h"

/* A width written above 32767 is refused by the number reader; the
   engine then steps over the whole digit string itself and uses the
   largest width instead, so neither a digit nor anything behind it is
   taken for the conversion. */
#define WIDTH_MAX 32767

/* Raw bytes of a value, least significant first or last. */
static SINT raw(TEXT *a, ULONG v, int n, int msbFirst)
{
    for (int i = 0; i < n; i++, v >>= 8)
        a[msbFirst ? n - 1 - i : i] = (TEXT)(v & 0xFF);
    return (SINT)n;
}

/* The length of a string argument, looking at no more than max bytes. */
static SINT slen(const TEXT *s, SINT max)
{
    SINT n = 0;
    while (n < max && s[n])
        n++;
    return n;
}

/* Expand f into out, writing nothing at or past end (null: no bound);
   returns the address just past the last byte written. */
static TEXT *engine(TEXT *out, const TEXT *end, const TEXT *f, va_list ap)
{
    TEXT area[36];      /* 32 binary digits of a long, a sign, to spare */
    TEXT *p = out;

    for (;;) {
        while (*f && *f != '%' && p != end)
            *p++ = *f++;
        if (!*f || p == end)
            break;
        f++;

        SINT mode = K_JRIGHT, width = -1, len = 0;
        int fill = -1;
        const TEXT *src = area;
        TEXT c;

        switch (*f) {
        case '-': mode = K_JLEFT; break;
        case '+': mode = K_JRIGHT; break;
        case '=': mode = K_JCENTRE; break;
        default:  mode = -1; break;
        }
        if (mode >= 0) {
            f++;
            /* A format ending inside a directive (here: after the flag,
               or below after "%", a fill or an "l") writes the "%" and
               ends at the terminating zero, never stepping past it. */
            if (!*f)
                goto cut;
            fill = (*f == '*') ? (va_arg(ap, int) & 0xFF) : (int)k_uch(*f);
            f++;
        } else {
            mode = K_JRIGHT;
        }
        if (_XTYPE[k_uch(*f)] & K_XDIGIT) {
            SWORD w;
            if (*f == '0' && fill < 0)
                fill = '0';
            if (k_stoi(&f, &w) == 0) {
                width = w;
            } else {
                while (_XTYPE[k_uch(*f)] & K_XDIGIT)
                    f++;
                width = WIDTH_MAX;
            }
        }
        if (*f == '*') {
            width = (SWORD)va_arg(ap, int);
            f++;
        }
        if (fill < 0)
            fill = ' ';
        c = *f;
        if (_XFOLD[k_uch(c)] == 'L')
            c = (TEXT)_XFOLD[k_uch(*++f)];
        if (!c)
            goto cut;
        f++;

        switch (c) {
        case '%': area[0] = '%'; len = 1; break;
        case 'd': len = k_itob(area, (SINT)va_arg(ap, int)); break;
        case 'D': len = k_ltob(area, va_arg(ap, SLONG)); break;
        case 'u': len = k_gtob(area, (UINT)va_arg(ap, int), 10); break;
        case 'U': len = k_gltob(area, va_arg(ap, ULONG), 10); break;
        case 'x': len = k_gtob(area, (UINT)va_arg(ap, int), 16); break;
        case 'X': len = k_gltob(area, va_arg(ap, ULONG), 16); break;
        case 'o': len = k_gtob(area, (UINT)va_arg(ap, int), 8); break;
        case 'O': len = k_gltob(area, va_arg(ap, ULONG), 8); break;
        case 'b': len = k_gtob(area, (UINT)va_arg(ap, int), 2); break;
        case 'B': len = k_gltob(area, va_arg(ap, ULONG), 2); break;
        case 's':
        case 'S':
            /* A null pointer prints as the empty string. Only as much
               of the string is looked at as the field can show. */
            src = va_arg(ap, const TEXT *);
            if (!src)
                src = "";
            len = slen(src, width >= 0 ? width : WIDTH_MAX);
            break;
        case 'c': area[0] = (TEXT)va_arg(ap, int); len = 1; break;
        case 'C': area[0] = (TEXT)va_arg(ap, ULONG); len = 1; break;
        case 'w': len = raw(area, (UINT)va_arg(ap, int), 2, 0); break;
        case 'W': len = raw(area, va_arg(ap, ULONG), 4, 0); break;
        case 'm': len = raw(area, (UINT)va_arg(ap, int), 2, 1); break;
        case 'M': len = raw(area, va_arg(ap, ULONG), 4, 1); break;
        case 'f':
        case 'F': break;    /* only the fill of the width; no argument */
        default:  area[0] = '%'; area[1] = c; len = 2; break;
        }
        p = k_field(p, end, width, src, len, mode, (SINT)fill);
    }
    return p;

cut:
    if (p != end)
        *p++ = '%';
    return p;
}

/* The count is the engine's byte count as a 16-bit length: a caller of
   the unbounded form keeps its output within 32767 bytes. */
SINT k_atob(TEXT *out, const TEXT *fmt, va_list ap)
{
    return (SINT)(engine(out, nullptr, fmt, ap) - out);
}

SINT k_atobn(TEXT *out, SINT max, const TEXT *fmt, va_list ap)
{
    return (SINT)(engine(out, out + (max > 0 ? max : 0), fmt, ap) - out);
}

SINT k_atos(TEXT *out, const TEXT *fmt, ...)
{
    va_list ap;
    va_start(ap, fmt);
    TEXT *e = engine(out, nullptr, fmt, ap);
    va_end(ap);
    *e = 0;
    return (SINT)(e - out);
}
