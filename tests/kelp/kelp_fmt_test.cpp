/*
 * Formats text through k_atob, k_atobn, k_atos and k_jtob and compares the resulting bytes with
 * what is expected. fmt and fmtn collect the arguments, format into a buffer filled with GUARD and
 * return just the counted bytes, so embedded zeros survive and a write past the count is noticed.
 * An argument must have the size its directive reads, hence the SLONG and ULONG casts. The tests
 * for k_atobn compare its cut output with the start of the full text.
 */
#include <gtest/gtest.h>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>
#include "kelp.h"

namespace {

const char GUARD = (char)0xA5;

/* k_atob into a guarded buffer; fails the test when a byte past the
   reported count was touched. */
std::string fmt(const char *f, ...)
{
    // The buffer is static and keeps the previous call's output, so it has to be refilled with
    // GUARD before each use.
    static std::vector<char> buf(70000);
    std::fill(buf.begin(), buf.end(), GUARD);
    va_list ap;
    va_start(ap, f);
    SINT n = k_atob(buf.data(), f, ap);
    va_end(ap);
    EXPECT_GE(n, 0);
    // k_atob adds no terminating zero, so even the byte directly behind the text must be
    // untouched.
    EXPECT_EQ(buf[(size_t)(UINT)n], GUARD) << "byte written past the count for " << f;
    // The length is passed explicitly because output such as that of "%w" with 0 contains zero
    // bytes.
    return std::string(buf.data(), (size_t)(UINT)n);
}

/* k_atobn with a limit, same guard. */
std::string fmtn(SINT max, const char *f, ...)
{
    static std::vector<char> buf(70000);
    std::fill(buf.begin(), buf.end(), GUARD);
    va_list ap;
    va_start(ap, f);
    SINT n = k_atobn(buf.data(), max, f, ap);
    va_end(ap);
    EXPECT_GE(n, 0);
    // A negative limit counts as 0.
    EXPECT_LE(n, max < 0 ? 0 : max);
    EXPECT_EQ(buf[(size_t)(UINT)n], GUARD) << "byte written past the count for " << f;
    // A negative limit converted to size_t would index far outside the buffer.
    if (max >= 0) {
        EXPECT_EQ(buf[(size_t)max], GUARD) << "byte written past the limit for " << f;
    }
    return std::string(buf.data(), (size_t)(UINT)n);
}

// Taking int values allows bytes such as 0xCD in the braces, which would be a narrowing error
// where char is signed.
std::string bytes(std::initializer_list<int> b)
{
    std::string s;
    for (int c : b)
        s += (char)c;
    return s;
}

/* A format in a heap block of exactly its size, so that the sanitizer
   catches a read past its terminating zero. */
std::unique_ptr<char[]> exact(const std::string &s)
{
    std::unique_ptr<char[]> p(new char[s.size() + 1]);
    std::memcpy(p.get(), s.c_str(), s.size() + 1);
    return p;
}

} // namespace

TEST(Atob, PlainTextAndPercent)
{
    EXPECT_EQ(fmt(""), "");
    EXPECT_EQ(fmt("no directives here"), "no directives here");
    EXPECT_EQ(fmt("%%"), "%");
    EXPECT_EQ(fmt("100%%!"), "100%!");
    // A percent sign is a directive like the others and obeys width, fill and justification.
    EXPECT_EQ(fmt("%5%"), "    %");
    EXPECT_EQ(fmt("%-.3%|"), "%..|");
}

TEST(Atob, SixteenBitNumbersKeepTheLowBits)
{
    EXPECT_EQ(fmt("%d", 0), "0");
    EXPECT_EQ(fmt("%d", -42), "-42");
    EXPECT_EQ(fmt("%d", -32768), "-32768");
    EXPECT_EQ(fmt("%d", 65535), "-1");
    // Only the low 16 bits count: 0x12345 becomes 0x2345, which is 9029. Likewise 70000 below
    // becomes 70000 - 65536 = 4464.
    EXPECT_EQ(fmt("%d", 0x12345), "9029");
    EXPECT_EQ(fmt("%u", 65535), "65535");
    EXPECT_EQ(fmt("%u", -1), "65535");
    EXPECT_EQ(fmt("%u", 70000), "4464");
    EXPECT_EQ(fmt("%x", 255), "FF");
    EXPECT_EQ(fmt("%x", 0x1ABCD), "ABCD");
    EXPECT_EQ(fmt("%o", 8), "10");
    EXPECT_EQ(fmt("%b", 5), "101");
    EXPECT_EQ(fmt("%b", 0xFFFF), std::string(16, '1'));
    EXPECT_EQ(fmt("%d|%u|%x", 1, 2, 3), "1|2|3");
}

TEST(Atob, LongDirectivesReadThirtyTwoBits)
{
    // An "l" or "L" before the letter and the capital letter alone both select the 32-bit form.
    EXPECT_EQ(fmt("%ld", (SLONG)INT32_MIN), "-2147483648");
    EXPECT_EQ(fmt("%D", (SLONG)-1), "-1");
    EXPECT_EQ(fmt("%Ld", (SLONG)100000), "100000");
    EXPECT_EQ(fmt("%lu", (ULONG)4294967295u), "4294967295");
    EXPECT_EQ(fmt("%U", (ULONG)65536), "65536");
    EXPECT_EQ(fmt("%lx", (ULONG)255), "FF");
    EXPECT_EQ(fmt("%X", (ULONG)0xDEADBEEF), "DEADBEEF");
    EXPECT_EQ(fmt("%lo", (ULONG)0x80000000u), "20000000000");
    EXPECT_EQ(fmt("%O", (ULONG)8), "10");
    EXPECT_EQ(fmt("%lb", (ULONG)0x80000000u), "1" + std::string(31, '0'));
    EXPECT_EQ(fmt("%B", (ULONG)0xFFFFFFFFu), std::string(32, '1'));
    /* arguments stay in step across mixed sizes */
    EXPECT_EQ(fmt("%d %ld %d", 1, (SLONG)70000, 3), "1 70000 3");
}

TEST(Atob, WidthFillAndCutting)
{
    EXPECT_EQ(fmt("%5d", -42), "  -42");
    EXPECT_EQ(fmt("%05d", 42), "00042");
    // With no digits after it, "0" is itself the width, and a field of width 0 holds nothing.
    EXPECT_EQ(fmt("[%0d]", 42), "[]");
    EXPECT_EQ(fmt("%02u", 7), "07");
    // Unlike in printf, the width is also a maximum: "123" is cut to its first two characters.
    EXPECT_EQ(fmt("%02u", 123), "12");
    EXPECT_EQ(fmt("%3s", "abcdef"), "abc");
    EXPECT_EQ(fmt("%6s", "ab"), "    ab");
    EXPECT_EQ(fmt("%- 6s|", "ab"), "ab    |");
    EXPECT_EQ(fmt("%= 6s|", "ab"), "  ab  |");
    // When the padding is odd, the extra fill goes to the left: 5 - 2 = 3 gives two before and one
    // after.
    EXPECT_EQ(fmt("%= 5s|", "ab"), "  ab |");
    EXPECT_EQ(fmt("%=.7s", "abc"), "..abc..");
    EXPECT_EQ(fmt("%+ 6s", "ab"), "    ab");
    EXPECT_EQ(fmt("%+x5d", 42), "xxx42");
    EXPECT_EQ(fmt("%-05d", 42), "42000");      /* the fill after a flag is literal */
    EXPECT_EQ(fmt("%- 05d|", 42), "42   |");   /* blank chosen: "0" only starts the width */
    EXPECT_EQ(fmt("%-%4d", 1), "1%%%");
    EXPECT_EQ(fmt("%4s|", ""), "    |");
}

TEST(Atob, StarTakesFillAndWidthFromArguments)
{
    // Directly after a flag, "*" takes the fill character from the arguments; where a width is
    // expected, it takes the width.
    EXPECT_EQ(fmt("%-*8d", '#', 42), "42######");
    EXPECT_EQ(fmt("%*d", 4, 7), "   7");
    EXPECT_EQ(fmt("%0*d", 4, 7), "0007");
    EXPECT_EQ(fmt("%-*5*d|", '.', 6, 42), "42....|");  /* fill first, then width */
    // The fill 0x12D is reduced to 0x2D, a minus sign. Three fills centre "ab" as two before and
    // one after.
    EXPECT_EQ(fmt("%=**s", 0x12D, 5, "ab"), "--ab-");  /* fill: low byte */
    EXPECT_EQ(fmt("%*d|%d", 3, 1, 2), "  1|2");
}

TEST(Atob, NegativeWidthFromArgumentMeansNoWidth)
{
    // The sign does not mean left justification, as it would in printf. The field takes its
    // natural length, whereas width 0 would empty it.
    EXPECT_EQ(fmt("%*d", -5, 42), "42");
    EXPECT_EQ(fmt("%*s", -1, "abc"), "abc");
    EXPECT_EQ(fmt("%-x*s|", -32768, "abc"), "abc|");
}

TEST(Atob, StringsAndCharacters)
{
    EXPECT_EQ(fmt("%s", "hello"), "hello");
    EXPECT_EQ(fmt("%S", "hello"), "hello");
    // A null string pointer formats as an empty string.
    EXPECT_EQ(fmt("[%s]", (const char *)nullptr), "[]");
    EXPECT_EQ(fmt("%c", 65), "A");
    EXPECT_EQ(fmt("%c", 0x141), "A");
    EXPECT_EQ(fmt("%C", (ULONG)0x12345641u), "A");
    EXPECT_EQ(fmt("%lc", (ULONG)0x42), "B");
    EXPECT_EQ(fmt("%3c", 'z'), "  z");
    EXPECT_EQ(fmt("%c", 0), std::string(1, '\0'));
}

TEST(Atob, StringIsReadOnlyAsFarAsTheWidth)
{
    /* three bytes without a zero: a width of 3 must not look further */
    std::unique_ptr<char[]> s(new char[3]{'a', 'b', 'c'});
    // The block has no terminator, so the scan for the string's end must stop at the width; the
    // sanitizer reports a read of a fourth byte.
    EXPECT_EQ(fmt("%3s", s.get()), "abc");
    EXPECT_EQ(fmt("%2s", s.get()), "ab");
}

TEST(Atob, RawByteDirectives)
{
    // "w" puts the low byte first and "m" the high byte first.
    EXPECT_EQ(fmt("%w", 0x1234), bytes({0x34, 0x12}));
    EXPECT_EQ(fmt("%m", 0x1234), bytes({0x12, 0x34}));
    EXPECT_EQ(fmt("%w", 0), bytes({0, 0}));
    EXPECT_EQ(fmt("%w", 0x5ABCD), bytes({0xCD, 0xAB}));
    EXPECT_EQ(fmt("%W", (ULONG)0x11223344), bytes({0x44, 0x33, 0x22, 0x11}));
    EXPECT_EQ(fmt("%M", (ULONG)0x11223344), bytes({0x11, 0x22, 0x33, 0x44}));
    EXPECT_EQ(fmt("%lm", (ULONG)0x8000FF01u), bytes({0x80, 0x00, 0xFF, 0x01}));
    EXPECT_EQ(fmt("%lw", (ULONG)1), bytes({1, 0, 0, 0}));
    // Raw bytes are padded and cut like text: 0x4241 gives 'A' then 'B' behind two blanks, and the
    // next check keeps only the first of four bytes.
    EXPECT_EQ(fmt("%4w", 0x4241), "  AB");
    EXPECT_EQ(fmt("%1W", (ULONG)0x44434241), "A");
}

TEST(Atob, FConsumesNoArgument)
{
    EXPECT_EQ(fmt("%f"), "");
    // "%3f" yields three blanks and leaves the 5 for "%d".
    EXPECT_EQ(fmt("%3f%d", 5), "   5");
    EXPECT_EQ(fmt("%-x3F|%s", "next"), "xxx|next");
    EXPECT_EQ(fmt("%lf%d", 9), "9");
}

TEST(Atob, UnknownDirectives)
{
    EXPECT_EQ(fmt("%q"), "%q");
    // An unknown letter is printed behind its percent sign, and the long prefix shows up as a
    // capital letter.
    EXPECT_EQ(fmt("%lq"), "%Q");
    EXPECT_EQ(fmt("%Lz"), "%Z");
    EXPECT_EQ(fmt("%5q"), "   %q");
    // The echoed "%q" is two characters long and is cut to the width of 1.
    EXPECT_EQ(fmt("%1q"), "%");
    EXPECT_EQ(fmt("%q%d", 7), "%q7");   /* no argument taken */
    EXPECT_EQ(fmt("%l%"), "%");
}

TEST(Atob, FormatEndingInsideADirectiveStopsAtItsZero)
{
    // When the format ends early, flags, fill and width read so far are dropped and a lone percent
    // sign remains.
    static const char *cases[][2] = {
        {"ab%", "ab%"}, {"%-", "%"}, {"%- ", "%"}, {"%=x", "%"}, {"%5", "%"},
        {"%l", "%"}, {"%-x5l", "%"}, {"%05", "%"},
    };
    for (auto &c : cases) {
        auto f = exact(c[0]);
        EXPECT_EQ(fmt(f.get()), c[1]) << c[0];
    }
    /* text behind the zero is never taken */
    static const char tail[] = "x%-\0%d";
    EXPECT_EQ(fmt(tail), "x%");
    /* "*" fill, then the end: the argument is used, nothing is read past */
    auto f = exact("%-*");
    EXPECT_EQ(fmt(f.get(), '#'), "%");
}

TEST(Atob, WidthAboveTheLimitBecomesTheLargestWidth)
{
    // The largest width is 32767, here 32766 blanks and one digit. Larger numbers must give the
    // same field, even one with too many digits for 32 bits.
    std::string big = std::string(32766, ' ') + "7";
    EXPECT_EQ(fmt("%32767d", 7), big);
    EXPECT_EQ(fmt("%32768d", 7), big);
    EXPECT_EQ(fmt("%65535d", 7), big);
    EXPECT_EQ(fmt("%99999999999d", 7), big);
    EXPECT_EQ(fmt("%-x40000s", "ab"), "ab" + std::string(32765, 'x'));
    auto f = exact("%40000");
    EXPECT_EQ(fmt(f.get()), "%");
}

TEST(Jtob, JustifiesAndReturnsTheEnd)
{
    char out[16];
    // Width -1 means no padding or cutting, and the unknown mode 7 justifies to the right.
    struct { SINT width; SINT mode; const char *want; } cases[] = {
        {-1, K_JRIGHT, "abc"}, {5, K_JRIGHT, "**abc"}, {5, K_JLEFT, "abc**"},
        {5, K_JCENTRE, "*abc*"}, {6, K_JCENTRE, "**abc*"}, {2, K_JCENTRE, "ab"},
        {0, K_JLEFT, ""}, {4, 7, "*abc"},
    };
    for (auto &c : cases) {
        std::memset(out, GUARD, sizeof out);
        // Only the low byte of the fill argument is used, so the 0x100 must have no effect.
        TEXT *e = k_jtob(out, c.width, "abc", 3, c.mode, 0x100 | '*');
        EXPECT_EQ(std::string(out, (size_t)(e - out)), c.want) << c.width << "/" << c.mode;
        EXPECT_EQ(*e, GUARD);
    }
}

TEST(Atos, TerminatesAndCounts)
{
    char out[32];
    std::memset(out, GUARD, sizeof out);
    EXPECT_EQ(k_atos(out, "%s-%d", "ab", 12), 5);
    EXPECT_STREQ(out, "ab-12");
    // Five characters and their zero occupy out[0] to out[5]; the returned count leaves the zero
    // out.
    EXPECT_EQ(out[6], GUARD);
    EXPECT_EQ(k_atos(out, ""), 0);
    EXPECT_EQ(out[0], 0);
}

TEST(Atobn, CutsAtTheLimitAtEveryLength)
{
    std::string s300;
    for (int i = 0; i < 300; i++)
        s300 += (char)('a' + i % 26);
    // The cases below capture this pointer, so s300 must not change from here on.
    const char *t = s300.c_str();
    std::vector<std::function<std::string(SINT)>> cases = {
        [](SINT m) { return fmtn(m, "plain text only"); },
        [](SINT m) { return fmtn(m, "%d|%5s|%-x8u|%=.9s|%W|%%|%q|%3f|%lx", -123, "ab", 7,
                                 "mid", (ULONG)0x01020304, (ULONG)0xABCDEF); },
        [t](SINT m) { return fmtn(m, "%s%s", t, t); },
        [t](SINT m) { return fmtn(m, "%-.301s|", t); },
        [t](SINT m) { return fmtn(m, "%=.305s", t); },
        [](SINT m) { return fmtn(m, "%300d", 1); },
    };
    for (size_t i = 0; i < cases.size(); i++) {
        // A limit of 30000 is far above the length of each case, so this is the uncut text.
        std::string full = cases[i](30000);
        // The limits run from below zero to two past the full length, so cuts fall inside padding,
        // digits and raw bytes as well as between fields.
        for (SINT max = -1; max <= (SINT)full.size() + 2; max++) {
            size_t want = max < 0 ? 0 : std::min((size_t)max, full.size());
            EXPECT_EQ(cases[i](max), full.substr(0, want)) << "case " << i << " max " << max;
        }
    }
    EXPECT_EQ(fmtn(30000, "%s%s", t, t), fmt("%s%s", t, t));
}

TEST(Atobn, HugeFieldsStayWithinTheLimit)
{
    // The two fields would need 65534 bytes in all, yet only ten may be written.
    EXPECT_EQ(fmtn(10, "%32767d%32767d", 1, 2), std::string(10, ' '));
    EXPECT_EQ(fmtn(4, "%-x99999s", "ab"), "abxx");
    EXPECT_EQ(fmtn(0, "%d", 5), "");
}
