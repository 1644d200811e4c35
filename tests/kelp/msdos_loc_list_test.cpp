/* Directory lists and drive lists of LOC:: on real directories. */
#include "kelp.h"
#include "dos_test.h"
#include "loc_tmpdir.h"
#include <gtest/gtest.h>
#include <set>
#include <string>

namespace {

class LocList : public LocDir {
protected:
    // Takes the handle as a parameter because these tests keep several lists open at once. The
    // name is copied because k_open gets a writable buffer.
    SWORD open(void **h, const std::string &name, UINT format = K_FMT_DIRECTORY)
    {
        TEXT buf[128];
        k_scpy(buf, name.c_str());
        return k_open(h, buf, format);
    }
    /* Every entry of a list until its end, which must be -36. */
    std::set<std::string> all(void *h)
    {
        std::set<std::string> names;
        // Room for the longest entry: eight characters, a dot, three more and the closing zero.
        TEXT name[13];
        SINT e;
        while ((e = k_iow(h, K_REQ_READ, name, nullptr)) == 0)
            names.insert(name);
        EXPECT_EQ(e, -36);
        // The end is lasting: asking again must neither restart the search nor give another code.
        EXPECT_EQ(k_iow(h, K_REQ_READ, name, nullptr), -36);
        return names;
    }
    // Three files and a directory. NOEXT has no dot, which shows that *.* matches it too.
    void fill()
    {
        mkdir("DIR");
        put("DIR/A.TXT", "aaa");
        put("DIR/B.DAT", "bb");
        put("DIR/NOEXT", "");
        mkdir("DIR/SUB");
    }
};

TEST_F(LocList, NothingMatchingIsAnEmptyList)
{
    fill();
    void *h = nullptr;
    // Finding no match is not an open error; the list opens and its first read reports the end. A
    // missing directory or drive fails the open itself and leaves the handle untouched.
    ASSERT_EQ(open(&h, "DIR\\*.XYZ"), 0);
    TEXT name[13];
    EXPECT_EQ(k_iow(h, K_REQ_READ, name, nullptr), -36);
    EXPECT_EQ(k_close(h), 0);
    void *before = &before;
    h = before;
    EXPECT_EQ(open(&h, "NODIR\\*.*"), -42);
    EXPECT_EQ(open(&h, "Q:\\*.*"), -41);
    EXPECT_EQ(open(&h, "LOC:DIR\\"), -38);
    EXPECT_EQ(h, before);
}

TEST_F(LocList, DirectoryPathListsEverything)
{
    fill();
    void *a = nullptr, *b = nullptr;
    ASSERT_EQ(open(&a, at("DIR\\")), 0);
    ASSERT_EQ(open(&b, at("dir\\*.*")), 0);
    std::set<std::string> one = all(a), two = all(b);
    EXPECT_EQ(one, two);
    // Looks for the known names instead of comparing whole sets, since a subdirectory's list may
    // also hold dot entries.
    for (const char *n : {"A.TXT", "B.DAT", "NOEXT", "SUB"})
        EXPECT_EQ(one.count(n), 1u) << n;
    EXPECT_EQ(k_close(a), 0);
    EXPECT_EQ(k_close(b), 0);

    ASSERT_EQ(open(&a, "DIR\\*.TXT"), 0);
    EXPECT_EQ(all(a), std::set<std::string>{"A.TXT"});
    EXPECT_EQ(k_close(a), 0);
}

TEST_F(LocList, InformationMatchesFinfo)
{
    fill();
    void *h = nullptr;
    ASSERT_EQ(open(&h, "DIR\\*.*"), 0);
    TEXT name[13];
    K_INFO got, want;
    int seen = 0;
    while (k_iow(h, K_REQ_READ, name, &got) == 0) {
        if (name[0] == '.')
            continue;
        SCOPED_TRACE(name);
        ASSERT_EQ(k_finfo(("DIR\\" + std::string(name)).c_str(), &want), 0);
        EXPECT_EQ(got.version, want.version);
        EXPECT_EQ(got.attributes, want.attributes);
        EXPECT_EQ(got.size, want.size);
        EXPECT_EQ(got.modified, want.modified);
        seen++;
    }
    // Guards against a loop that ended early: three files and SUB must have been compared.
    EXPECT_EQ(seen, 4);
    EXPECT_EQ(k_close(h), 0);
}

TEST_F(LocList, InterleavedListsKeepTheirOwnPlace)
{
    fill();
    mkdir("OTHER");
    put("OTHER/X1", "");
    put("OTHER/X2", "");
    put("OTHER/X3", "");
    void *a = nullptr, *b = nullptr;
    ASSERT_EQ(open(&a, "DIR\\*.*"), 0);
    ASSERT_EQ(open(&b, "OTHER\\X*"), 0);
    std::set<std::string> fromA, fromB;
    TEXT name[13];
    K_INFO info;
    SINT ea = 0, eb = 0;
    // Reads the two lists in turn, with whole-file searches in between, until both have ended. If
    // they shared one search state, a list would continue another's search and lose or mix
    // entries.
    while (ea == 0 || eb == 0) {
        if (ea == 0 && (ea = k_iow(a, K_REQ_READ, name, nullptr)) == 0)
            fromA.insert(name);
        /* whole-file calls search too */
        EXPECT_EQ(k_finfo("DIR\\A.TXT", &info), 0);
        EXPECT_EQ(k_finfo("DIR\\NONE", &info), -33);
        if (eb == 0 && (eb = k_iow(b, K_REQ_READ, name, nullptr)) == 0)
            fromB.insert(name);
    }
    EXPECT_EQ(ea, -36);
    EXPECT_EQ(eb, -36);
    EXPECT_EQ(fromB, (std::set<std::string>{"X1", "X2", "X3"}));
    // A fresh list read without interruption is the reference for what the interleaved one
    // returned.
    void *c = nullptr;
    ASSERT_EQ(open(&c, "DIR\\*.*"), 0);
    EXPECT_EQ(fromA, all(c));
    EXPECT_EQ(k_close(a), 0);
    EXPECT_EQ(k_close(b), 0);
    EXPECT_EQ(k_close(c), 0);
}

TEST_F(LocList, DriveListReportsTheHostDrive)
{
    void *h = nullptr;
    ASSERT_EQ(open(&h, "LOC::", K_FMT_DRIVES), 0);
    EXPECT_EQ(all(h), std::set<std::string>{"C:"});
    SLONG off = 0;
    EXPECT_EQ(k_seek(h, K_SEEK_START, &off), -45);
    EXPECT_EQ(k_close(h), 0);

    /* a host without the drive map: every drive it is asked about counts */
    ASSERT_EQ(open(&h, "", K_FMT_DRIVES), 0);
    // Armed after the open because the drives are queried while the list is read. The single
    // failure meets the query for A:, which then counts as present; B: is answered normally and
    // left out.
    dos_test_fail(DOS_FN_IOCTL, 1);
    EXPECT_EQ(all(h), (std::set<std::string>{"A:", "C:"}));
    EXPECT_EQ(k_close(h), 0);
}

} // namespace
