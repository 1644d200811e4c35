// Counted buffers, strings and the code page 850 character tables.
#include <gtest/gtest.h>
#include <string.h>
#include <vector>
#include "kelp.h"

namespace {

// Checks the character tables and the buffer and string routines against expected values spelled
// out here. The table tests expand short lists, inclusive ranges for the types and exception pairs
// for the case maps, into 256 entries and compare every code. The other tests work on small local
// buffers, several prefilled so that a missing or stray write shows. They also check returned
// pointers, because callers chain calls on them.
struct Range { int lo, hi; };

// Class rows of the character-type table, as published for the library.
struct TypeRow { UBYTE value; std::vector<Range> chars; };
// The values are bit sets: digits, A-F and a-f share 0x40, and the white-space rows share 0x08.
// Every code must stand in exactly one row, so the codes without any bit are listed too, under
// 0x00.
const TypeRow kTypeRows[] = {
    {0x20, {{0x00, 0x08}, {0x0E, 0x1F}, {0x7F, 0x7F}}},
    {0x28, {{0x09, 0x0D}}},
    {0x88, {{0x20, 0x20}, {0xFF, 0xFF}}},
    {0x10, {{0x21, 0x2F}, {0x3A, 0x40}, {0x5B, 0x60}, {0x7B, 0x7E}, {0x9C, 0x9C},
            {0x9E, 0x9E}, {0xA8, 0xAF}, {0xB8, 0xB8}, {0xBD, 0xBE}, {0xCF, 0xCF},
            {0xD5, 0xD5}, {0xDD, 0xDD}, {0xEE, 0xFD}}},
    {0x44, {{0x30, 0x39}}},
    {0x41, {{0x41, 0x46}}},
    {0x01, {{0x47, 0x5A}, {0x80, 0x80}, {0x8E, 0x90}, {0x92, 0x92}, {0x99, 0x9A},
            {0x9D, 0x9D}, {0xA5, 0xA5}, {0xB5, 0xB7}, {0xC7, 0xC7}, {0xD1, 0xD4},
            {0xD6, 0xD8}, {0xDE, 0xDE}, {0xE0, 0xE3}, {0xE5, 0xE5}, {0xE8, 0xEB},
            {0xED, 0xED}}},
    {0x42, {{0x61, 0x66}}},
    {0x02, {{0x67, 0x7A}, {0x81, 0x8D}, {0x91, 0x91}, {0x93, 0x98}, {0x9B, 0x9B},
            {0x9F, 0xA4}, {0xA6, 0xA7}, {0xC6, 0xC6}, {0xD0, 0xD0}, {0xE4, 0xE4},
            {0xE6, 0xE7}, {0xEC, 0xEC}}},
    {0x00, {{0xB0, 0xB4}, {0xB9, 0xBC}, {0xBF, 0xC5}, {0xC8, 0xCE}, {0xD9, 0xDC},
            {0xDF, 0xDF}, {0xFE, 0xFE}}},
};

struct Map { int from, to; };
// Folding drops accents, for capitals as well: 0x82 and 0x90 both become 0x45, 'E'. Letters with
// no plain form here go to their own capital, as 0x86 to 0x8F. A code not listed keeps its value.
const Map kFoldUpper[] = {
    {0x80, 0x43}, {0x81, 0x55}, {0x82, 0x45}, {0x83, 0x41}, {0x84, 0x41}, {0x85, 0x41},
    {0x86, 0x8F}, {0x87, 0x43}, {0x88, 0x45}, {0x89, 0x45}, {0x8A, 0x45}, {0x8B, 0x49},
    {0x8C, 0x49}, {0x8D, 0x49}, {0x8E, 0x41}, {0x90, 0x45}, {0x91, 0x92}, {0x93, 0x4F},
    {0x94, 0x4F}, {0x95, 0x4F}, {0x96, 0x55}, {0x97, 0x55}, {0x98, 0x59}, {0x99, 0x4F},
    {0x9A, 0x55}, {0x9B, 0x9D}, {0x9F, 0x46}, {0xA0, 0x41}, {0xA1, 0x49}, {0xA2, 0x4F},
    {0xA3, 0x55}, {0xA4, 0x4E}, {0xA5, 0x4E}, {0xA6, 0x41}, {0xA7, 0x4F}, {0xC6, 0x41},
    {0xC7, 0x41}, {0xD0, 0xD1}, {0xD2, 0x45}, {0xD3, 0x45}, {0xD4, 0x45}, {0xD6, 0x49},
    {0xD7, 0x49}, {0xD8, 0x49}, {0xE0, 0x4F}, {0xE2, 0x4F}, {0xE3, 0x4F}, {0xE4, 0x4F},
    {0xE5, 0x4F}, {0xE7, 0xE8}, {0xE9, 0x55}, {0xEA, 0x55}, {0xEB, 0x55}, {0xEC, 0x59},
    {0xED, 0x59},
};
// Upper-casing keeps the accent where the code page has the capital, so 0x82 becomes 0x90 here,
// not 0x45. 0x98 has no such capital and becomes a plain 'Y', 0x59.
const Map kUpperUpper[] = {
    {0x81, 0x9A}, {0x82, 0x90}, {0x83, 0xB6}, {0x84, 0x8E}, {0x85, 0xB7}, {0x86, 0x8F},
    {0x87, 0x80}, {0x88, 0xD2}, {0x89, 0xD3}, {0x8A, 0xD4}, {0x8B, 0xD8}, {0x8C, 0xD7},
    {0x8D, 0xDE}, {0x91, 0x92}, {0x93, 0xE2}, {0x94, 0x99}, {0x95, 0xE3}, {0x96, 0xEA},
    {0x97, 0xEB}, {0x98, 0x59}, {0x9B, 0x9D}, {0xA0, 0xB5}, {0xA1, 0xD6}, {0xA2, 0xE0},
    {0xA3, 0xE9}, {0xA4, 0xA5}, {0xA6, 0x41}, {0xA7, 0x4F}, {0xC6, 0xC7}, {0xD0, 0xD1},
    {0xE4, 0xE5}, {0xE7, 0xE8}, {0xEC, 0xED},
};

// Identity with a-z to A-Z, then the listed upper-half exceptions.
template <size_t N>
std::vector<int> caseTable(const Map (&m)[N])
{
    std::vector<int> t(256);
    for (int c = 0; c < 256; c++)
        t[c] = (c >= 'a' && c <= 'z') ? c - 0x20 : c;
    // The exceptions go in last so that they replace the identity entries.
    for (const Map &e : m)
        t[e.from] = e.to;
    return t;
}

TEST(CharTables, TypeTableMatchesEveryRow)
{
    // -1 marks a code no row has claimed; 0 could not serve, being a real type value.
    std::vector<int> expect(256, -1);
    for (const TypeRow &row : kTypeRows)
        for (const Range &r : row.chars)
            for (int c = r.lo; c <= r.hi; c++) {
                ASSERT_EQ(expect[c], -1) << "character listed twice: " << c;
                expect[c] = row.value;
            }
    for (int c = 0; c < 256; c++) {
        ASSERT_NE(expect[c], -1) << "character in no row: " << c;
        EXPECT_EQ(_XTYPE[c], expect[c]) << "character 0x" << std::hex << c;
    }
}

TEST(CharTables, FoldTableMatchesEveryEntry)
{
    std::vector<int> expect = caseTable(kFoldUpper);
    for (int c = 0; c < 256; c++) {
        EXPECT_EQ(_XFOLD[c], expect[c]) << "character 0x" << std::hex << c;
        // A character that folded to zero would look like the end of a string.
        EXPECT_EQ(_XFOLD[c] == 0, c == 0) << "only zero folds to zero";
    }
    // These accented capitals are not in the fold list and stay as they are, although 0x8E folds
    // to 'A'.
    for (int c : {0xB5, 0xB6, 0xB7, 0xDE})
        EXPECT_EQ(_XFOLD[c], c);
}

TEST(CharTables, UpperTableMatchesEveryEntry)
{
    std::vector<int> expect = caseTable(kUpperUpper);
    for (int c = 0; c < 256; c++)
        EXPECT_EQ(_XUPPER[c], expect[c]) << "character 0x" << std::hex << c;
}

TEST(Buffers, CopyOverlapsBothWays)
{
    // Shift 1 moves "23456" from 2 to 3 and must give "0122345689"; a plain upward byte loop would
    // overwrite bytes before reading them. Shift -1 moves "56789" from 5 to 4, where copying
    // downward from the end would do the same.
    for (int shift : {1, 2, 3, -1, -2, -3}) {
        char buf[16] = "0123456789", want[16];
        memcpy(want, buf, sizeof buf);
        int from = shift > 0 ? 2 : 5, to = from + shift;
        // memmove is defined for overlapping ranges, so it supplies the expected result.
        memmove(want + to, want + from, 5);
        void *end = k_bcpy((void *)(buf + to), buf + from, 5);
        EXPECT_EQ(end, (void *)(buf + to + 5));
        EXPECT_EQ(0, memcmp(buf, want, sizeof buf)) << "shift " << shift;
    }
    // A count of zero returns the destination and writes nothing, not even a terminator.
    char z[4] = "abc";
    EXPECT_EQ(k_bcpy(z, "xyz", 0), z);
    EXPECT_STREQ(z, "abc");
    char odd[8] = {};
    EXPECT_EQ(k_bcpy(odd, "abcdefg", 7), odd + 7);   // odd count: last byte too
    EXPECT_STREQ(odd, "abcdefg");
}

TEST(Buffers, FillWritesLowByteOnlyInsideCount)
{
    UBYTE b[8];
    memset(b, 0xEE, sizeof b);
    // The value is cut to its low byte, 0x155 to 0x55, and the result points just past the last
    // byte filled. Bytes 0 and 6 guard both ends.
    EXPECT_EQ(k_bfil(b + 1, 5, 0x155), b + 6);
    EXPECT_EQ(b[0], 0xEE);
    for (int i = 1; i < 6; i++) EXPECT_EQ(b[i], 0x55);
    EXPECT_EQ(b[6], 0xEE);
    EXPECT_EQ(k_zfil(b, 3), b + 3);
    EXPECT_EQ(b[0] | b[1] | b[2], 0);
    EXPECT_EQ(b[3], 0x55);
    struct { ULONG a, b; } rec = {1, 2};
    EXPECT_EQ(k_zfil(&rec, sizeof rec), (void *)(&rec + 1));
    EXPECT_EQ(rec.a | rec.b, 0u);
}

TEST(Buffers, CompareOrderAndMagnitude)
{
    // The result is the difference of the first unequal bytes, not just a sign: 0x80 against 0x01
    // gives 0x7F, where signed bytes would give a negative number. If one side runs out first, the
    // shorter one compares lower. With fold set, both bytes are folded before they are subtracted.
    struct Case { const char *l; int ln; const char *r; int rn; int want; bool fold; };
    const Case cases[] = {
        {"abc", 3, "abd", 3, -1, false},
        {"ab", 2, "abc", 3, -1, false},
        {"abc", 3, "ab", 2, 1, false},
        {"\x80", 1, "\x01", 1, 0x7F, false},    // unsigned bytes
        {"a\0x", 3, "a\0y", 3, 'x' - 'y', false}, // zero is an ordinary byte
        {"abc", 3, "abc", 3, 0, false},
        {"", 0, "", 0, 0, false},
        {"HeLLo", 5, "hello", 5, 0, true},
        {"\xA0\x8E", 2, "aA", 2, 0, true},     // accented A forms fold to A
        {"ab", 2, "AC", 2, 'B' - 'C', true},
        {"abc", 2, "ABX", 2, 0, true},          // only the counted bytes
    };
    for (const Case &c : cases) {
        int got = c.fold ? k_bcmpi(c.l, c.ln, c.r, c.rn) : k_bcmp(c.l, c.ln, c.r, c.rn);
        EXPECT_EQ(got, c.want) << c.l << " vs " << c.r;
    }
}

TEST(Buffers, LocateByte)
{
    const UBYTE b[] = {1, 0, 0xFF, 7, 0xFF};
    // 0xFF stands at 2 and 4; the first position wins.
    EXPECT_EQ(k_bloc(b, 5, 0xFF), 2);
    EXPECT_EQ(k_bloc(b, 5, 0), 1);
    EXPECT_EQ(k_bloc(b, 2, 0xFF), -1);   // outside the count
    EXPECT_EQ(k_bloc(b, 5, -1), -1);     // values outside 0-255 never match
    EXPECT_EQ(k_bloc(b, 5, 0x1FF), -1);
    EXPECT_EQ(k_bloc(b, 0, 1), -1);
}

TEST(Strings, CopyChainsAndReturnsZero)
{
    char buf[32];
    // With no zeros in the buffer beforehand, the string checks pass only if each copy writes its
    // own terminator.
    memset(buf, 'Q', sizeof buf);
    char *p = k_scpy(buf, "LOC::");
    EXPECT_EQ(p, buf + 5);
    EXPECT_EQ(*p, 0);
    // The copy returns the address of the terminator, so the next piece overwrites it and joins
    // on: 5 characters, then 2, then 5 more make 12.
    p = k_scpy(p, "C:");
    EXPECT_STREQ(buf, "LOC::C:");
    p = k_scat(buf, "\\WORK");
    EXPECT_EQ(p, buf + 12);
    EXPECT_STREQ(buf, "LOC::C:\\WORK");
    EXPECT_EQ(k_slen(buf), 12);
    EXPECT_EQ(k_slen(""), 0);
}

TEST(Strings, CopyManyUpToNullPointer)
{
    char buf[32];
    memset(buf, 'Q', sizeof buf);
    // The list ends at a null pointer. The cast matters because a variadic call does not convert
    // its arguments, and a bare NULL may be passed as an integer.
    char *p = k_scpym(buf, "IN", ".", "WAV", (const TEXT *)NULL);
    EXPECT_EQ(p, buf + 6);
    EXPECT_STREQ(buf, "IN.WAV");
    memset(buf, 'Q', sizeof buf);
    EXPECT_EQ(k_scpym(buf, (const TEXT *)NULL), buf);
    EXPECT_EQ(buf[0], 'Q');   // not even a zero written
    // Empty strings add nothing but do not end the list, so "x" is still copied and the end is at
    // buf + 1.
    EXPECT_EQ(k_scpym(buf, "", "x", "", (const TEXT *)NULL), buf + 1);
    EXPECT_STREQ(buf, "x");
}

TEST(Strings, Compare)
{
    EXPECT_EQ(k_scmpi("Hello", "HELLO"), 0);
    EXPECT_EQ(k_scmp("Hello", "HELLO"), 0x65 - 0x45);
    EXPECT_EQ(k_scmp("abc", "abc"), 0);
    // The terminator takes part as a zero byte, so the shorter string gives 0 - 'c'.
    EXPECT_EQ(k_scmp("ab", "abc"), -'c');
    EXPECT_EQ(k_scmp("\x80", "\x01"), 0x7F);
    EXPECT_EQ(k_scmpi("caf\x82", "CAFE"), 0);
    // The difference is taken after folding, hence 'C' and not 'c'.
    EXPECT_EQ(k_scmpi("abc", "ab"), 'C');
    EXPECT_EQ(k_scmpi("", "a"), -'A');
    EXPECT_LT(k_scmpi("a", "b"), 0);
}

TEST(Strings, FoldInPlace)
{
    char s[] = "wave.wav";
    k_sconf(s);
    EXPECT_STREQ(s, "WAVE.WAV");
    // Each 0x82 folds to 'E' and 0x86 to 0x8F, while the blanks, the dash and the digit stay.
    char e[] = "\x82t\x82 -r3 \x86";
    k_sconf(e);
    EXPECT_STREQ(e, "ETE -R3 \x8F");
    char empty[] = "";
    k_sconf(empty);
    EXPECT_EQ(empty[0], 0);
}

TEST(Strings, LocateCharacter)
{
    EXPECT_EQ(k_sloc("a.b.c", '.'), 1);
    EXPECT_EQ(k_slocr("a.b.c", '.'), 3);
    // The terminator is not part of the search, unlike with strchr, so looking for zero finds
    // nothing.
    EXPECT_EQ(k_sloc("abc", 0), -1);
    EXPECT_EQ(k_slocr("abc", 0), -1);
    EXPECT_EQ(k_slocr("", 'a'), -1);
    EXPECT_EQ(k_sloc("abc", 'z'), -1);
    EXPECT_EQ(k_sloc("x\x82y", 0x82), 1);
    EXPECT_EQ(k_sloc("x\x82y", (SINT)(TEXT)0x82), -1);   // -126 is no byte value
    // 0x161 is not cut to 0x61, 'a': a value above 255 matches nothing, in contrast to the fill
    // routine.
    EXPECT_EQ(k_sloc("abc", 0x161), -1);
    EXPECT_EQ(k_slocr("abca", 'a'), 3);
    EXPECT_EQ(k_slocr("abca", 0x161), -1);
}

TEST(Strings, SkipWordsAndWhiteSpace)
{
    const char *s = "\t x";
    EXPECT_EQ(k_skipwh(s), s + 2);
    const char *w = "abc def";
    EXPECT_EQ(k_skipch(w), w + 3);
    const char *all = "abc";
    // Without any white space the skip stops at the terminator, not beyond it.
    EXPECT_EQ(k_skipch(all), all + 3);
    const char *ws = " \r\n\v\f\t";
    EXPECT_EQ(k_skipwh(ws), ws + 6);
    // The literal is split because "\xFFa" would be read as one longer hex escape.
    const char *ff = "\xFF" "a";   // code 255 is a blank too
    EXPECT_EQ(k_skipwh(ff), ff + 1);
    EXPECT_EQ(k_skipch("a\xFF" "b") [0], '\xFF');
}

}  // namespace
