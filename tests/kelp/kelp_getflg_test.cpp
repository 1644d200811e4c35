/* The flag parser: the converter's format as a table of command texts,
   then formats, the long type, separators and the bounds of the text. */
#include <gtest/gtest.h>
#include <string.h>
#include <string>
#include <vector>
#include "kelp.h"

namespace {

const UWORD UNSET = 0xA5A5;

struct Parsed {
    SINT ret;
    UWORD r, s, b;
    UWORD oc, ic;
    std::string o, in;     /* first string of each record, "" when none */
    std::vector<char> buf; /* the caller's text afterwards */
};

/* Runs "O*,R#,S#,B!" over text in a buffer of exactly its size. */
Parsed parse(const char *text)
{
    Parsed p;
    p.buf.assign(text, text + strlen(text) + 1);
    TEXT *o[1] = {nullptr}, *in[1] = {nullptr};
    K_GETFLG oa{UNSET, 1, o}, ia{UNSET, 1, in};
    p.r = p.s = p.b = UNSET;
    p.ret = k_getflg(p.buf.data(), "O*,R#,S#,B!", &oa, &p.r, &p.s, &p.b, &ia);
    p.oc = oa.argc;
    p.ic = ia.argc;
    p.o = oa.argc && o[0] ? o[0] : "";
    p.in = ia.argc && in[0] ? in[0] : "";
    return p;
}

struct Row {
    const char *text;
    SINT ret;
    UWORD r, s, b;
    UWORD oc;
    const char *o;
    UWORD ic;
    const char *in;
};

/* UNSET in a row: the pass for that item never ran. */
const Row rows[] = {
    {"-B -R3 IN", 0, 3, 0, 1, 0, "", 1, "IN"},
    {"-R12x IN", -2, 12, UNSET, UNSET, 0, "", UNSET, ""},
    {"-R70000 IN", -6, 0, UNSET, UNSET, 0, "", UNSET, ""},
    {"-R IN", 0, 0, 0, 0, 0, "", 1, "IN"},
    {"-R- IN", 0, 0, 0, 0, 0, "", 1, "IN"},
    {"-R-2 IN", 0, 65534, 0, 0, 0, "", 1, "IN"},
    {"-R-1 IN", 0, 65535, 0, 0, 0, "", 1, "IN"},
    {"-R0x1F IN", 0, 31, 0, 0, 0, "", 1, "IN"},
    {"-R0X1F IN", 0, 31, 0, 0, 0, "", 1, "IN"},
    {"-R0x10 IN", 0, 16, 0, 0, 0, "", 1, "IN"},
    {"-R017 IN", 0, 15, 0, 0, 0, "", 1, "IN"},
    {"-R010 IN", 0, 8, 0, 0, 0, "", 1, "IN"},
    {"-R0 IN", 0, 0, 0, 0, 0, "", 1, "IN"},
    {"-R65535 IN", 0, 65535, 0, 0, 0, "", 1, "IN"},
    {"-R1 -R2 IN", 0, 2, 0, 0, 0, "", 1, "IN"},          /* last one wins */
    {"A B", -6, 0, 0, 0, 0, "", 1, "A"},                /* first word kept */
    {"-OX -OY IN", -6, UNSET, UNSET, UNSET, 1, "X", UNSET, ""},
    {"-BQ IN", -2, 0, 0, 1, 0, "", UNSET, ""},
    {"IN -B", 0, 0, 0, 1, 0, "", 1, "IN"},
    {"-B -B IN", 0, 0, 0, 1, 0, "", 1, "IN"},
    {"-R5 -Z IN", -2, 5, 0, 0, 0, "", 0, ""},           /* items stored first */
    {"-Q IN", -2, 0, 0, 0, 0, "", 0, ""},
    {"-r3 IN", -2, 0, 0, 0, 0, "", 0, ""},              /* letters are exact */
    {"- IN", -2, 0, 0, 0, 0, "", 0, ""},
    {"", 0, 0, 0, 0, 0, "", 0, ""},
    {"   \t ", 0, 0, 0, 0, 0, "", 0, ""},
    {"-OOUT IN", 0, 0, 0, 0, 1, "OUT", 1, "IN"},
    {"IN -OOUT -R3 -S32 -B", 0, 3, 32, 1, 1, "OUT", 1, "IN"},
    {" -S263 -OD:\\SND\\OUT.WVE C:\\IN.WAV", 0, 0, 263, 0, 1, "D:\\SND\\OUT.WVE", 1, "C:\\IN.WAV"},
    {"-O IN", 0, 0, 0, 0, 1, "", 1, "IN"},              /* empty O value */
    {"-R3x5 IN", -2, 3, UNSET, UNSET, 0, "", UNSET, ""},
    {"-S-0x10 IN", 0, 0, 65520, 0, 0, "", 1, "IN"},
};

}  // namespace

TEST(GetFlg, ConverterFormatTable)
{
    for (const Row &w : rows) {
        SCOPED_TRACE(w.text);
        Parsed p = parse(w.text);
        EXPECT_EQ(p.ret, w.ret);
        EXPECT_EQ(p.r, w.r);
        EXPECT_EQ(p.s, w.s);
        EXPECT_EQ(p.b, w.b);
        EXPECT_EQ(p.oc, w.oc);
        EXPECT_EQ(p.o, w.o);
        if (w.ic != UNSET) {
            EXPECT_EQ(p.ic, w.ic);
            EXPECT_EQ(p.in, w.in);
        }
    }
}

TEST(GetFlg, StringsAreWrittenBackInOrder)
{
    Parsed p = parse("-B -R3 IN");
    ASSERT_EQ(p.ret, 0);
    EXPECT_STREQ(p.buf.data(), "IN");

    /* O is the first pass, so its value comes first, then the input. */
    p = parse("IN -OOUT");
    ASSERT_EQ(p.ret, 0);
    EXPECT_EQ(std::string(p.buf.data(), 7), std::string("OUT\0IN\0", 7));
}

TEST(GetFlg, ListRecordTakesEveryOccurrence)
{
    char buf[] = "-Ia X -Ib -Ic Y";
    TEXT *inc[4], *pos[4];
    K_GETFLG i{0, 4, inc}, w{0, 4, pos};
    ASSERT_EQ(k_getflg(buf, "I*", &i, &w), 0);
    ASSERT_EQ(i.argc, 3);
    EXPECT_STREQ(inc[0], "a");
    EXPECT_STREQ(inc[1], "b");
    EXPECT_STREQ(inc[2], "c");
    ASSERT_EQ(w.argc, 2);
    EXPECT_STREQ(pos[0], "X");
    EXPECT_STREQ(pos[1], "Y");
}

TEST(GetFlg, FormatErrors)
{
    TEXT *v[1];
    K_GETFLG o{UNSET, 1, v}, pos{UNSET, 1, v};
    UWORD n = UNSET;

    char a[] = "-OX IN";                      /* ';' ends the item list */
    EXPECT_EQ(k_getflg(a, "O*;R#", &o, &pos), 0);
    EXPECT_EQ(o.argc, 1);
    EXPECT_EQ(pos.argc, 1);
    EXPECT_STREQ(v[0], "IN");

    char b[] = "-R3";
    EXPECT_EQ(k_getflg(b, "1#", &n, &pos), -1); /* nothing stored */
    EXPECT_EQ(n, UNSET);
    EXPECT_EQ(k_getflg(b, "R?", &n, &pos), -1);
    EXPECT_EQ(n, UNSET);
    EXPECT_EQ(k_getflg(b, "B!,R", &n, &n, &pos), -1); /* type missing */
    EXPECT_EQ(k_getflg(b, "R#,", &n, &pos), 0);       /* trailing comma */
    EXPECT_EQ(n, 3);

    char c[] = "IN";                          /* empty format: positional only */
    pos.argc = UNSET;
    EXPECT_EQ(k_getflg(c, "", &pos), 0);
    EXPECT_EQ(pos.argc, 1);
}

TEST(GetFlg, LongNumbers)
{
    struct { const char *text; SINT ret; ULONG v; } t[] = {
        {"-L4000000000", 0, 4000000000u},
        {"-L-1", 0, 0xFFFFFFFFu},
        {"-L0xFFFFFFFF", 0, 0xFFFFFFFFu},
        {"-L0x100000000", -6, 0},
        {"-L12x", -2, 12},
        {"-L", 0, 0},
    };
    for (auto &r : t) {
        SCOPED_TRACE(r.text);
        std::vector<char> buf(r.text, r.text + strlen(r.text) + 1);
        ULONG v = 0xA5A5A5A5u;
        TEXT *s[1];
        K_GETFLG pos{0, 1, s};
        EXPECT_EQ(k_getflg(buf.data(), "L$", &v, &pos), r.ret);
        if (r.ret != -2) {
            EXPECT_EQ(v, r.v);
        }
    }
}

TEST(GetFlg, WhiteSpaceSeparates)
{
    char buf[] = "\t-R3\xFF" "IN\r\n-B";
    TEXT *o[1], *in[1];
    K_GETFLG oa{0, 1, o}, ia{0, 1, in};
    UWORD r, s, b;
    ASSERT_EQ(k_getflg(buf, "O*,R#,S#,B!", &oa, &r, &s, &b, &ia), 0);
    EXPECT_EQ(r, 3);
    EXPECT_EQ(b, 1);
    ASSERT_EQ(ia.argc, 1);
    EXPECT_STREQ(in[0], "IN");
}

/* The text and its zero must fit 258 bytes: one byte more is refused
   before anything is stored, and a full-length text of one-letter words
   is written back within its own storage. */
TEST(GetFlg, TextBounds)
{
    std::vector<char> big(259, 'A');
    big[258] = 0;                       /* 258 characters */
    TEXT *v[200];
    K_GETFLG pos{UNSET, 200, v};
    UWORD r = UNSET;
    EXPECT_EQ(k_getflg(big.data(), "R#", &r, &pos), -7);
    EXPECT_EQ(r, UNSET);
    EXPECT_EQ(pos.argc, UNSET);
    EXPECT_EQ(big[0], 'A');

    std::string words;
    while (words.size() < 257)
        words += words.size() % 2 ? " " : "W";
    char *exact = new char[words.size() + 1];   /* no slack behind it */
    memcpy(exact, words.c_str(), words.size() + 1);
    EXPECT_EQ(k_getflg(exact, "R#", &r, &pos), 0);
    EXPECT_EQ(pos.argc, 129);
    EXPECT_STREQ(v[128], "W");
    delete[] exact;

    std::string flags;                  /* -Ox words: values shorter than words */
    while (flags.size() + 4 <= 257)
        flags += "-Ox ";
    std::vector<char> f(flags.begin(), flags.end());
    f.push_back(0);
    K_GETFLG o{0, 200, v};
    EXPECT_EQ(k_getflg(f.data(), "O*", &o, &pos), 0);
    EXPECT_EQ(o.argc, 64);
    EXPECT_EQ(pos.argc, 0);
}
