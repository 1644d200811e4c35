// Number writers and readers.
#include <gtest/gtest.h>
#include <string.h>
#include <string>
#include "kelp.h"

namespace {

// The writers return the digit count and add no terminator, so the tests build each string from
// that count. Forty bytes hold the longest result, 32 binary digits.
TEST(NumberWriters, DigitsInRadix)
{
    struct Case { ULONG v; SINT radix; bool wide; const char *want; };
    const Case cases[] = {
        {0, 16, false, "0"},
        {65535, 16, false, "FFFF"},
        {5, 2, false, "101"},
        {65535, 2, false, "1111111111111111"},
        {35, 36, false, "Z"},
        {255, 8, false, "377"},
        {4294967295u, 10, true, "4294967295"},
        {4294967295u, 2, true, "11111111111111111111111111111111"},
        {0xDEADBEEFu, 16, true, "DEADBEEF"},
        {0, 10, true, "0"},
    };
    for (const Case &c : cases) {
        char buf[40];
        memset(buf, '#', sizeof buf);
        // The narrow writer takes a UINT and the wide one a ULONG, so the flag must be true for
        // values that need 32 bits.
        SINT n = c.wide ? k_gltob(buf, c.v, c.radix) : k_gtob(buf, (UINT)c.v, c.radix);
        EXPECT_EQ(std::string(buf, n > 0 ? n : 0), c.want);
        // The fill character must survive right after the last digit; a terminating NUL would fail
        // here too.
        EXPECT_EQ(buf[n], '#') << "wrote past its digits";
    }
}

TEST(NumberWriters, RadixOutsideContractWritesNothing)
{
    // Radixes below 2 or above 36 return a count of 0 and leave the buffer as it was.
    char buf[4] = "##";
    EXPECT_EQ(k_gtob(buf, 7, 0), 0);
    EXPECT_EQ(k_gtob(buf, 7, 1), 0);
    EXPECT_EQ(k_gltob(buf, 7, 37), 0);
    EXPECT_EQ(k_gtob(buf, 7, -2), 0);
    EXPECT_STREQ(buf, "##");
}

TEST(NumberWriters, SignedDecimal)
{
    struct Case { SLONG v; bool wide; const char *want; };
    // The lowest 32-bit value is spelled as a subtraction because 2147483648 does not fit an int
    // literal. Both minimum values matter, as their magnitude has no positive counterpart in the
    // same width.
    const Case cases[] = {
        {-32768, false, "-32768"}, {32767, false, "32767"}, {0, false, "0"},
        {-1, true, "-1"}, {-2147483647 - 1, true, "-2147483648"},
        {2147483647, true, "2147483647"}, {-7, false, "-7"},
    };
    for (const Case &c : cases) {
        char buf[16];
        memset(buf, '#', sizeof buf);
        SINT n = c.wide ? k_ltob(buf, c.v) : k_itob(buf, (SINT)c.v);
        EXPECT_EQ(n, (SINT)strlen(c.want));
        EXPECT_EQ(std::string(buf, n), c.want);
        EXPECT_EQ(buf[n], '#');
    }
}

// One reader case: text, radix, expected code, value, characters taken.
struct ReadCase { const char *text; SINT radix; SINT rc; ULONG value; int taken; };

TEST(NumberReaders, Unsigned16)
{
    // Code -1 means no number and -6 a value above 65535; both leave the pointer and the result
    // alone. "19" in radix 8 gives 1 * 8 + 9 = 17. The literal "\xA0" "1" is split because the 1
    // would otherwise join the hex escape.
    const ReadCase cases[] = {
        {"65535x", 10, 0, 65535, 5},
        {"65536", 10, -6, 0, 0},
        {"99999", 10, -6, 0, 0},
        {"x", 10, -1, 0, 0},
        {"", 10, -1, 0, 0},
        {"1fG", 16, 0, 0x1F, 2},
        {"FFFF", 16, 0, 0xFFFF, 4},
        {"10000", 16, -6, 0, 0},
        {"19", 8, 0, 17, 2},       // 8 and 9 pass as digits in any radix
        {"177777", 8, 0, 65535, 6},
        {"zZ", 36, 0, 35 * 36 + 35, 2},
        {"\xA0" "1", 16, 0, 0xA1, 2},   // accented a folds to A
        {"abc", 10, -1, 0, 0},      // letters only above radix 10
        {"0012 ", 10, 0, 12, 4},
        {"-1", 10, -1, 0, 0},
    };
    for (const ReadCase &c : cases) {
        const TEXT *p = c.text;
        // 4321 is no case's value, so finding it afterwards proves that a failed read stored
        // nothing.
        UWORD v = 4321;
        EXPECT_EQ(k_stog(&p, &v, c.radix), c.rc) << c.text;
        EXPECT_EQ(p, c.text + c.taken) << c.text;
        EXPECT_EQ(v, c.rc == 0 ? c.value : 4321u) << c.text;
    }
}

TEST(NumberReaders, Unsigned32)
{
    // This reader differs from the 16-bit one. A digit too large for the radix ends the number
    // once the value is nonzero, so "109" in radix 8 gives 8 with two characters taken, but while
    // the value is still zero, as in "09", it gives -1. Text that starts with no digit at all
    // succeeds with 0.
    const ReadCase cases[] = {
        {"09", 8, -1, 0, 0},
        {"009", 8, -1, 0, 0},
        {"109", 8, 0, 8, 2},
        {"xyz", 8, 0, 0, 0},       // nothing taken still succeeds
        {"", 10, 0, 0, 0},
        {"4294967295,", 10, 0, 4294967295u, 10},
        {"4294967296", 10, -6, 0, 0},
        {"ffffFFFF", 16, 0, 0xFFFFFFFFu, 8},
        {"100000000", 16, -6, 0, 0},
        {"12g", 16, 0, 0x12, 2},
        {"1a", 10, 0, 1, 1},       // a hex letter above the radix ends it
        {"a", 10, -1, 0, 0},
        {"0", 16, 0, 0, 1},
    };
    for (const ReadCase &c : cases) {
        const TEXT *p = c.text;
        ULONG v = 4321;
        EXPECT_EQ(k_stogl(&p, &v, c.radix), c.rc) << c.text;
        EXPECT_EQ(p, c.text + c.taken) << c.text;
        EXPECT_EQ(v, c.rc == 0 ? c.value : 4321u) << c.text;
    }
}

TEST(NumberReaders, Signed16)
{
    struct Case { const char *text; SINT rc; SWORD value; int taken; };
    // A sign without digits is not consumed. "70000" exceeds even 16 unsigned bits, so the result
    // keeps its 99, unlike the values tested after this table.
    const Case cases[] = {
        {"-32768", 0, -32768, 6},
        {"32767", 0, 32767, 5},
        {"+12", 0, 12, 3},
        {"-0", 0, 0, 2},
        {"7*", 0, 7, 1},
        {"-", -1, 99, 0},
        {"+x", -1, 99, 0},
        {"70000", -6, 99, 0},
    };
    for (const Case &c : cases) {
        const TEXT *p = c.text;
        SWORD v = 99;
        EXPECT_EQ(k_stoi(&p, &v), c.rc) << c.text;
        EXPECT_EQ(p, c.text + c.taken) << c.text;
        EXPECT_EQ(v, c.value) << c.text;
    }
    // Beyond the bound the magnitude is left in the result, the text stays.
    for (const char *t : {"32768", "-32769", "65535"}) {
        const TEXT *p = t;
        SWORD v = 99;
        EXPECT_EQ(k_stoi(&p, &v), -6) << t;
        EXPECT_EQ(p, t);
        // Compared unsigned because 32768 and above turn negative in an SWORD; the sign is skipped
        // as only the magnitude is stored.
        EXPECT_EQ((UWORD)v, (UWORD)atol(t[0] == '-' ? t + 1 : t));
    }
}

TEST(NumberReaders, ModifiableTextPointer)
{
    // A TEXT ** does not convert to const TEXT ** in C++, so this also checks that the readers
    // accept both kinds of pointer. No reader treats 0x as a prefix: radix 10 takes the 0 and
    // stops at x, and the hex read has to start two characters in.
    TEXT buf[] = "0x1F rest";
    TEXT *p = buf;
    UWORD v;
    EXPECT_EQ(k_stog(&p, &v, 10), 0);
    EXPECT_EQ(p, buf + 1);
    TEXT *q = buf + 2;
    ULONG l;
    EXPECT_EQ(k_stogl(&q, &l, 16), 0);
    EXPECT_EQ(l, 0x1Fu);
    SWORD s;
    TEXT *r = buf;
    EXPECT_EQ(k_stoi(&r, &s), 0);
    EXPECT_EQ(s, 0);
}

TEST(NumberReaders, RadixOutsideContractIsNoNumber)
{
    // The text is a good number, so the radix alone causes the -1, and both results keep their 1.
    const TEXT *p = "123";
    UWORD v = 1;
    ULONG l = 1;
    EXPECT_EQ(k_stog(&p, &v, 0), -1);
    EXPECT_EQ(k_stog(&p, &v, 1), -1);
    EXPECT_EQ(k_stogl(&p, &l, 37), -1);
    EXPECT_EQ(v, 1);
    EXPECT_EQ(l, 1u);
}

}  // namespace
