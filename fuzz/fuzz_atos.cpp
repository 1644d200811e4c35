/* k_atos and its bounded form k_atobn on arbitrary formats with a fixed
   supply of arguments.

   Input: the format up to the first zero byte, then bytes that choose the
   arguments; the last byte chooses the bound of k_atobn (0 to 258). The
   harness walks the format by the engine's directive grammar (with the
   library's own class and fold tables) to learn which argument each
   directive consumes (a 16- or 32-bit number, a string, a fill or a width)
   and the longest text it can make. Every argument is passed in a 64-bit
   slot, holding either a number or the address of one of a few strings.

   k_atos runs only on formats whose text fits the console line (257
   characters and the zero), as its callers must keep it; its result goes
   into a heap block of exactly the bound plus the zero. k_atobn runs on
   every format, widths of any size included, into a block of exactly its
   bound, and must give the first bytes of k_atos's text. The format lies in
   a block of exactly its size, so the engine may not read past its zero
   (a format may end inside a directive). */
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

bool digit(TEXT c) { return (_XTYPE[k_uch(c)] & K_XDIGIT) != 0; }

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
   output length, or OVER when it needs more arguments than are supplied.
   big tells that a written width was above what callers may write. */
long model(const TEXT *f, uintptr_t *args, Supply &in, bool &big)
{
    long bound = 0;
    big = false;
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
            while (digit(*f))
                f++;
            if (v > 32767)
                big = true;        /* not a width callers may write */
            width = v > 32767 ? 32767 : v;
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
        /* The long modifier is any character that folds to "L"; the
           conversion behind it is folded too, accents removed. */
        TEXT conv = *f;
        if (_XFOLD[k_uch(conv)] == 'L')
            conv = (TEXT)_XFOLD[k_uch(*++f)];
        if (conv == 0)
            return bound + (width > 2 ? width : 2);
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
    }
    return bound;
}

SINT atobn(TEXT *out, SINT max, const TEXT *fmt, ...)
{
    va_list ap;
    va_start(ap, fmt);
    SINT n = k_atobn(out, max, fmt, ap);
    va_end(ap);
    return n;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    SINT max = (SINT)(data[size - 1] % (kLine + 2));
    size--;
    const uint8_t *z = (const uint8_t *)memchr(data, 0, size);
    size_t flen = z ? (size_t)(z - data) : size;
    if (flen > 512)
        return 0;
    TEXT *fmt = (TEXT *)malloc(flen + 1);
    memcpy(fmt, data, flen);
    fmt[flen] = 0;

    Supply in{z ? z + 1 : data + size, data + size};
    uintptr_t a[kArgs] = {0};
    bool big;
    long bound = model(fmt, a, in, big);
    if (bound == OVER) {
        free(fmt);
        return 0;
    }

    /* The unbounded form, when the text fits the line. */
    TEXT *full = nullptr;
    SINT n = -1;
    if (!big && bound <= (long)kLine) {
        full = (TEXT *)malloc((size_t)bound + 1);
        n = k_atos(full, fmt, a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7],
                   a[8], a[9], a[10], a[11], a[12], a[13], a[14], a[15]);
        check(n >= 0 && n <= bound && full[n] == 0);
    }

    /* The bounded form, for every format: never more than max bytes, and
       exactly the first max bytes of the unbounded text. */
    TEXT *cut = (TEXT *)malloc((size_t)max);
    SINT m = atobn(cut, max, fmt, a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7],
                   a[8], a[9], a[10], a[11], a[12], a[13], a[14], a[15]);
    check(m >= 0 && m <= max);
    if (full) {
        check(m == (n < max ? n : max));
        check(memcmp(cut, full, (size_t)m) == 0);
    }

    free(cut);
    free(full);
    free(fmt);
    return 0;
}
