/* Directory searches 4Eh/4Fh through the disk transfer area, on a real
   temporary directory. */
#include <gtest/gtest.h>
#include <string.h>
#include <sys/xattr.h>
#include <algorithm>
#include <set>
#include <string>
#include <vector>
#include "dos.h"
#include "dos_call.h"
#include "temp_dir.h"

namespace {

// Runs find-first and find-next calls over a temporary host directory and checks the names, fields
// and error codes they give. Each found entry is left in a 43-byte transfer area, and setDta
// chooses which one. That choice stays in force for later calls, so a test sets its area before a
// find and again whenever it switches searches. The helper search drives one search to its end and
// collects the names. Tests that read fields, interleave searches or change the directory midway
// make the calls themselves.
struct Dta { uint8_t b[43]; };

void setDta(Dta *d)
{
    DOS_REGS r{};
    r.ax = 0x1A00;
    r.ds = d;
    dos_int21(&r);
}

// The name starts at byte 30 and is read up to its zero, so the area must hold a found entry
// first.
std::string name(const Dta &d) { return std::string((const char *)d.b + 30); }

/* Every name a search reports, in its order. */
std::vector<std::string> search(const char *pattern, uint16_t attr, int *first = nullptr)
{
    Dta d;
    // The filler is nonzero, so a zero found at byte 42, the last of the area, must have been
    // written by the search.
    memset(&d, 0x55, sizeof d);
    // This area ends with the function, so a caller that makes its own find calls afterwards must
    // set its own area first.
    setDta(&d);
    std::vector<std::string> out;
    DOS_REGS r = dos_call(DOS_AX(DOS_FN_FINDFIRST, 0), pattern, 0, attr);
    // Only the find-first code goes to the caller, 0 standing for success; how the later calls end
    // is checked below.
    if (first)
        *first = r.carry ? r.ax : 0;
    while (!r.carry) {
        EXPECT_EQ(d.b[30 + 12], 0);                /* the name fits, zero-ended */
        out.push_back(name(d));
        r = dos_call(DOS_AX(DOS_FN_FINDNEXT, 0));
    }
    // A search that found something must end with 18. One that failed at once has its own code,
    // such as 2, 3 or 15, so it is not held to this.
    if (!out.empty()) {
        EXPECT_EQ(r.ax, 18);
    }
    return out;
}

// Drops order and repeats, so a test that cares about either must look at the vector as well.
std::set<std::string> asSet(const std::vector<std::string> &v)
{
    return std::set<std::string>(v.begin(), v.end());
}

class Search : public ::testing::Test {
protected:
    // GoogleTest builds a fresh fixture per test, so a test may add files without disturbing the
    // others.
    TempDir d{"hostdir.", TempDir::kEnter};
    void SetUp() override
    {
        d.put("ALPHA.TXT", "12345");
        d.put("beta.txt", "b");
        d.put("GAMMA");
        d.put("delta.c");
        d.put("longfilename.txt");       /* not 8.3: left out */
        // This name and the next three are left out as well: a space, two dots, a four-letter
        // extension and a trailing dot.
        d.put("bad name.txt");
        d.put("a.b.c");
        d.put("ext.long");
        d.put("trail.");
        d.put("DUP.TXT", "upper");       /* one entry for the pair */
        d.put("dup.txt", "lower");
        d.mkdir("SUB");
        d.put("SUB/INNER.DAT");
    }
};

}  // namespace

TEST_F(Search, PatternsOnTheEightThreeFields)
{
    using S = std::set<std::string>;
    // Attribute 0x10 adds directories to the plain files instead of selecting directories alone. A
    // pattern without a dot asks for an empty extension, so "*" gives GAMMA but not ALPHA.TXT,
    // while "*.*" gives both.
    struct { const char *pattern; uint16_t attr; S want; } cases[] = {
        {"*.*", 0, S{"ALPHA.TXT", "BETA.TXT", "GAMMA", "DELTA.C", "DUP.TXT"}},
        {"*.*", 0x10, S{".", "..", "ALPHA.TXT", "BETA.TXT", "GAMMA", "DELTA.C", "DUP.TXT", "SUB"}},
        {"*", 0x10, S{".", "..", "GAMMA", "SUB"}},
        {"*.TXT", 0, S{"ALPHA.TXT", "BETA.TXT", "DUP.TXT"}},
        {"*.txt", 0, S{"ALPHA.TXT", "BETA.TXT", "DUP.TXT"}},
        {"???.TXT", 0, S{"DUP.TXT"}},
        {"????.TXT", 0, S{"BETA.TXT", "DUP.TXT"}},  /* '?' matches one or none at the end */
        {"?????.TXT", 0, S{"ALPHA.TXT", "BETA.TXT", "DUP.TXT"}},
        {"??.*", 0, S{}},
        {"A*.*", 0, S{"ALPHA.TXT"}},
        {"*.?", 0, S{"GAMMA", "DELTA.C"}},
        {"DELTA.C", 0, S{"DELTA.C"}},
        {"delta.C", 0, S{"DELTA.C"}},
        {"ALPHAXYZW.TXT", 0, S{}},               /* the ninth character does not vanish */
        {"SUB", 0, S{}},                         /* a directory needs its attribute */
        {"SUB", 0x10, S{"SUB"}},
        {"SUB\\*.*", 0, S{"INNER.DAT"}},
        {"C:*.TXT", 0, S{"ALPHA.TXT", "BETA.TXT", "DUP.TXT"}},
        {"*.*", 0x08, S{}},                      /* volume labels only: none */
    };
    for (const auto &c : cases)
        EXPECT_EQ(asSet(search(c.pattern, c.attr)), c.want) << c.pattern << " " << c.attr;
}

TEST_F(Search, EntryFieldsInTheArea)
{
    Dta d;
    setDta(&d);
    // The whole host pointer comes back in es, which is why the offset in bx is 0.
    DOS_REGS r = dos_call(DOS_AX(DOS_FN_GETDTA, 0));
    EXPECT_EQ(r.es, (void *)&d);
    EXPECT_EQ(r.bx, 0);

    time_t t = time(nullptr);
    ASSERT_EQ(dos_call(DOS_AX(DOS_FN_FINDFIRST, 0), "alpha.txt", 0, 0).carry, 0);
    EXPECT_EQ(name(d), "ALPHA.TXT");
    EXPECT_EQ(d.b[21], 0x20);
    // The size is stored low byte first: five bytes of content give 5, 0, 0, 0.
    EXPECT_EQ(d.b[26] | d.b[27] << 8 | d.b[28] << 16 | d.b[29] << 24, 5);
    struct tm l;
    localtime_r(&t, &l);
    // Both words are low byte first. The date holds years since 1980 from bit 9 and the month in
    // bits 5 to 8, so March 2024 gives 44 and 3, matching tm_year 124 - 80 and tm_mon 2 + 1.
    unsigned date = d.b[24] | d.b[25] << 8, tm = d.b[22] | d.b[23] << 8;
    EXPECT_EQ(date >> 9, (unsigned)l.tm_year - 80);
    EXPECT_EQ((date >> 5) & 15, (unsigned)l.tm_mon + 1);
    EXPECT_LE(tm >> 11, 23u);
    EXPECT_EQ(dos_call(DOS_AX(DOS_FN_FINDNEXT, 0)).ax, 18);            /* one name: nothing more */

    /* the "." entry of a subdirectory comes first, as a directory */
    ASSERT_EQ(dos_call(DOS_AX(DOS_FN_FINDFIRST, 0), "SUB\\*", 0, 0x10).carry, 0);
    EXPECT_EQ(name(d), ".");
    EXPECT_EQ(d.b[21] & 0x10, 0x10);
    EXPECT_EQ(d.b[26] | d.b[27] | d.b[28] | d.b[29], 0);
    ASSERT_EQ(dos_call(DOS_AX(DOS_FN_FINDNEXT, 0)).carry, 0);
    EXPECT_EQ(name(d), "..");

    ASSERT_EQ(dos_call(DOS_AX(DOS_FN_FINDFIRST, 0), "dup.txt", 0, 0).carry, 0);
    EXPECT_EQ(d.b[26], 5);                         /* the exact upper-case entry */
}

TEST_F(Search, NothingAboveTheRoot)
{
    // 0x16 asks for hidden, system and directory entries together, so a "." entry would not be
    // missing merely for lack of an attribute.
    std::vector<std::string> all = search("C:\\*.*", 0x16);
    EXPECT_FALSE(all.empty());
    EXPECT_EQ(std::count(all.begin(), all.end(), "."), 0);
    EXPECT_EQ(std::count(all.begin(), all.end(), ".."), 0);
    for (const std::string &n : all)
        EXPECT_EQ(n, [&] { std::string u = n; for (char &c : u) c = (char)toupper(c); return u; }());
    int first = 0;
    // Asking for "." by name fails with 2, since the root has no such entry.
    EXPECT_TRUE(search("C:\\.", 0x10, &first).empty());
    EXPECT_EQ(first, 2);
}

TEST_F(Search, Failures)
{
    int first = 0;
    EXPECT_TRUE(search("NOPE.*", 0, &first).empty());
    EXPECT_EQ(first, 2);
    // From here the path itself is at fault: a missing directory, a file used as one, and a
    // directory with no pattern after it all give 3, while an unknown drive gives 15.
    search("NODIR\\*.*", 0, &first);
    EXPECT_EQ(first, 3);
    search("GAMMA\\*.*", 0, &first);
    EXPECT_EQ(first, 3);
    search("D:*.*", 0, &first);
    EXPECT_EQ(first, 15);
    search("SUB\\", 0x10, &first);
    EXPECT_EQ(first, 3);

    Dta junk;
    memset(&junk, 0xFF, sizeof junk);              /* a find next on any area */
    setDta(&junk);
    EXPECT_EQ(dos_call(DOS_AX(DOS_FN_FINDNEXT, 0)).ax, 18);
    // A second area that no find-first filled, zero but for two bytes; find-next must again report
    // the end, not an entry.
    memset(&junk, 0, sizeof junk);
    junk.b[0] = 3;
    junk.b[13] = 200;
    EXPECT_EQ(dos_call(DOS_AX(DOS_FN_FINDNEXT, 0)).ax, 18);
}

TEST_F(Search, AttributesSelectEntries)
{
    // 0x22 is archive 0x20 plus hidden 0x02, stored as one raw byte in the host file's extended
    // attribute.
    uint8_t hidden = 0x22;
    bool kept = setxattr((d.path + "/GAMMA").c_str(), "user.dos.attrib", &hidden, 1, 0) == 0;
    if (!kept)
        GTEST_SKIP() << "the file system keeps no extended attributes";
    // GAMMA is the one plain file that "*" matches, so once it is hidden nothing is left without
    // bit 0x02.
    EXPECT_EQ(asSet(search("*", 0)), std::set<std::string>{});
    EXPECT_EQ(asSet(search("*", 0x02)), std::set<std::string>{"GAMMA"});
    Dta d;
    setDta(&d);
    // The request may name more attributes than the entry has: 0x06 includes system, yet the
    // hidden file is found.
    ASSERT_EQ(dos_call(DOS_AX(DOS_FN_FINDFIRST, 0), "GAMMA", 0, 0x06).carry, 0);
    EXPECT_EQ(d.b[21], 0x22);
    // An exact name does not override the attributes: 0x10 lacks the hidden bit, so the answer is
    // 2.
    EXPECT_EQ(dos_call(DOS_AX(DOS_FN_FINDFIRST, 0), "GAMMA", 0, 0x10).ax, 2);
}

TEST_F(Search, InterleavedSearchesKeepTheirOwnState)
{
    Dta a, b;
    setDta(&a);
    ASSERT_EQ(dos_call(DOS_AX(DOS_FN_FINDFIRST, 0), "*.*", 0, 0).carry, 0);
    setDta(&b);
    ASSERT_EQ(dos_call(DOS_AX(DOS_FN_FINDFIRST, 0), "SUB\\*.*", 0, 0x10).carry, 0);
    std::vector<std::string> inA{name(a)}, inB{name(b)};
    // Runs until both searches fail in the same round. The shorter one is therefore called again
    // after its end and must keep failing.
    for (bool more = true; more;) {
        more = false;
        setDta(&a);
        if (!dos_call(DOS_AX(DOS_FN_FINDNEXT, 0)).carry) {
            inA.push_back(name(a));
            more = true;
        }
        setDta(&b);
        if (!dos_call(DOS_AX(DOS_FN_FINDNEXT, 0)).carry) {
            inB.push_back(name(b));
            more = true;
        }
    }
    EXPECT_EQ(asSet(inA), (std::set<std::string>{"ALPHA.TXT", "BETA.TXT", "GAMMA", "DELTA.C", "DUP.TXT"}));
    // The set above would hide a repeated name; the count exposes it.
    EXPECT_EQ(inA.size(), 5u);
    EXPECT_EQ(inB, (std::vector<std::string>{".", "..", "INNER.DAT"}));
}

TEST_F(Search, ChangesDuringASearchNeitherRepeatNorSkipOldEntries)
{
    Dta a, b;
    setDta(&a);
    ASSERT_EQ(dos_call(DOS_AX(DOS_FN_FINDFIRST, 0), "*.*", 0, 0).carry, 0);
    std::vector<std::string> seen{name(a)};
    ASSERT_EQ(dos_call(DOS_AX(DOS_FN_FINDNEXT, 0)).carry, 0);
    seen.push_back(name(a));
    d.put("LATE.TXT");                             /* the directory changes */
    // The second find-first reads the directory with LATE.TXT in it, while the first search is
    // only two entries in.
    setDta(&b);                                    /* another search lists it again */
    ASSERT_EQ(dos_call(DOS_AX(DOS_FN_FINDFIRST, 0), "*.*", 0, 0).carry, 0);
    setDta(&a);
    while (!dos_call(DOS_AX(DOS_FN_FINDNEXT, 0)).carry)
        seen.push_back(name(a));
    // Equal sizes mean no name came twice. LATE.TXT may appear or not; only the five older names
    // are required.
    std::set<std::string> unique(seen.begin(), seen.end());
    EXPECT_EQ(unique.size(), seen.size());
    for (const char *n : {"ALPHA.TXT", "BETA.TXT", "GAMMA", "DELTA.C", "DUP.TXT"})
        EXPECT_EQ(unique.count(n), 1u) << n;
}
