/* k_atos on arbitrary formats with a fixed supply of arguments.

   Input: the format up to the first zero byte, then bytes that choose the
   arguments. The harness walks the format by the engine's directive
   grammar to learn which argument each directive consumes (a 16- or 32-bit
   number, a string, a fill or a width) and the longest text it can make;
   formats whose output could pass the console line (257 characters and
   the zero) are left out, as the engine's callers must. Every argument is
   passed in a 64-bit slot, holding either a number or the address of one
   of a few strings.

   The format lies in a heap block of exactly its size, the result in one
   of exactly the bound plus the zero, so the engine may neither read past
   the format's zero (a format may end inside a directive) nor write past
   the longest result the grammar allows. The count returned must be
   within the bound and the zero must stand right behind it. */
#include "kelp.h"

#include <stdint.h>
#include <stdlib.h>
#include <string.h>

namespace {

const int kArgs = 16;
const size_t kLine = 257;

const TEXT *const kStrings[4] = {
    "", "ab", "\xe9t\xe9 \x81\xff", "0123456789012345678901234567890123456789",
};

void check(bool ok)
{
    if (!ok)
        abort();
}

bool digit(TEXT c) { return c >= '0' && c <= '9'; }

/* Supplies argument values from the input, zero when it runs out. */
struct Supply {
    const uint8_t *p, *end;
    uint32_t next32()
    {
        uint32_t v = 0;
        for (int i = 0; i < 4 && p < end; i++)
            v |= (uint32_t)*p++ << (8 * i);
        return v;
    }
    uint8_t next8() { return p < end ? *p++ : 0; }
};

enum { OVER = -1 };

/* Walks the format, fills the argument slots and returns the bound of the
   output length, or OVER when it may pass the line or needs more
   arguments than are supplied. */
long model(const TEXT *f, uintptr_t *args, Supply &in)
{
    long bound = 0;
    int n = 0;
    auto take = [&](uintptr_t v) -> bool {
        if (n == kArgs)
            return false;
        args[n++] = v;
        return true;
    };
    while (*f) {
        if (*f != '%') {
            bound++, f++;
            continue;
        }
        f++;
        bool fill = false;
        if (*f == '-' || *f == '+' || *f == '=') {
            f++;
            if (*f == 0)
                return bound + 2;  /* ended inside: at most "%" and a flag */
            if (*f == '*' && !take((uintptr_t)(uint16_t)in.next32()))
                return OVER;
            fill = true;
            f++;
        }
        (void)fill;
        long width = -1;
        if (digit(*f)) {
            long v = 0;
            while (digit(*f) && v <= 32767)
                v = v * 10 + (*f++ - '0');
            if (v > 32767)
                return OVER;       /* not a width callers may write */
            width = v;
        }
        if (*f == '*') {
            /* A width from the list: -1 or a field that fits the line. */
            uint32_t w = in.next32() % 300;
            long wv = (w == 299) ? -1 : (long)w;
            if (!take((uintptr_t)(int64_t)wv))
                return OVER;
            width = wv;
            f++;
        }
        TEXT conv;
        if (*f == 'l' || *f == 'L') {
            f++;
            if (*f == 0)
                return bound + (width > 2 ? width : 2);
            conv = *f >= 'a' && *f <= 'z' ? (TEXT)(*f - 32) : *f;
        } else {
            if (*f == 0)
                return bound + (width > 2 ? width : 2);
            conv = *f;
        }
        f++;
        long natural;
        switch (conv) {
        case '%': natural = 1; break;
        case 'd': natural = 6; break;
        case 'D': natural = 11; break;
        case 'u': natural = 5; break;
        case 'U': natural = 10; break;
        case 'x': natural = 4; break;
        case 'X': natural = 8; break;
        case 'o': natural = 6; break;
        case 'O': natural = 11; break;
        case 'b': natural = 16; break;
        case 'B': natural = 32; break;
        case 'c': case 'C': natural = 1; break;
        case 'w': case 'm': natural = 2; break;
        case 'W': case 'M': natural = 4; break;
        case 'f': case 'F': natural = 0; break;
        case 's': case 'S': natural = -2; break;
        default: natural = 2; break;
        }
        if (natural == -2) {
            const TEXT *s = kStrings[in.next8() & 3];
            if (!take((uintptr_t)s))
                return OVER;
            natural = (long)strlen(s);
        } else if (strchr("dDuUxXoObBcCwWmM", conv) && conv) {
            if (!take((uintptr_t)in.next32()))
                return OVER;
        }
        bound += width == -1 ? natural : width;
        if (bound > (long)kLine)
            return OVER;
    }
    return bound;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const uint8_t *z = (const uint8_t *)memchr(data, 0, size);
    size_t flen = z ? (size_t)(z - data) : size;
    if (flen > 512)
        return 0;
    TEXT *fmt = (TEXT *)malloc(flen + 1);
    memcpy(fmt, data, flen);
    fmt[flen] = 0;

    Supply in{z ? z + 1 : data + size, data + size};
    uintptr_t a[kArgs] = {0};
    long bound = model(fmt, a, in);
    if (bound == OVER || bound > (long)kLine) {
        free(fmt);
        return 0;
    }

    TEXT *out = (TEXT *)malloc((size_t)bound + 1);
    SINT n = k_atos(out, fmt, a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7],
                    a[8], a[9], a[10], a[11], a[12], a[13], a[14], a[15]);
    check(n >= 0 && n <= bound && out[n] == 0);

    free(out);
    free(fmt);
    return 0;
}
