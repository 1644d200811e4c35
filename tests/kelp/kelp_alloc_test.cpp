// The allocator: cell lengths, k_adjust's moves, the walk and count, the
// start-up record, and the panics of a damaged heap and of an impossible
// removal.
#include <gtest/gtest.h>

#include "dos.h"
#include "kelp.h"

#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include <vector>

namespace {

const char PANIC_8410[] = "\r\n\\*\\*\\* PANIC \\*\\*\\* FACILITY=21H FUNCTION=010H\r\n";
const char PANIC_8411[] = "\r\n\\*\\*\\* PANIC \\*\\*\\* FACILITY=21H FUNCTION=011H\r\n";

void *damaged;   // the cell whose header a test overwrites

// Run at process exit: shows what the heap-failure panic left behind.
void showHeapStatus()
{
    char line[64];
    int n = snprintf(line, sizeof line, "HEAPSTAT=%d BAD_HEAP=%s", HEAPSTAT,
                     !BAD_HEAP ? "null" : BAD_HEAP == damaged ? "damaged" : "elsewhere");
    (void)!write(2, line, (size_t)n);
}

// In a child: the panic line (standard output) and the heap status both
// reach standard error, where the death test reads them.
void watchPanic()
{
    dup2(2, 1);
    dos_atexit(showHeapStatus);
}

UBYTE *counted(UINT n)
{
    UBYTE *c = (UBYTE *)k_alloc(n);
    for (UINT i = 0; i < k_alen(c); i++)
        c[i] = (UBYTE)i;
    return c;
}

} // namespace

TEST(Alloc, StartUpRecordsTheHeap)
{
    k_ainit();
    EXPECT_EQ(_HSIZE, 512u * 1024);
    ASSERT_NE(_HBASE, nullptr);
    void *base = nullptr;
    EXPECT_EQ(k_allspace(&base), _HSIZE);
    EXPECT_EQ(base, _HBASE);
    base = nullptr;
    EXPECT_EQ(k_allspc(&base), _HSIZE);
    EXPECT_EQ(base, _HBASE);
    // The start-up cell was freed again: the first cell takes its place.
    EXPECT_EQ(k_alloc(10), _HBASE);
    EXPECT_EQ(ALLCHK, 0);
}

TEST(Alloc, LengthsAreWholeUnits)
{
    k_ainit();
    EXPECT_EQ(k_alloc(0), nullptr);
    const struct { UINT request, len; } cases[] = {
        {1, 12}, {10, 12}, {12, 12}, {13, 28}, {28, 28}, {29, 44}, {1024, 1036}, {65532, 65532},
    };
    for (auto c : cases) {
        void *p = k_alloc(c.request);
        ASSERT_NE(p, nullptr) << c.request;
        EXPECT_EQ(k_alen(p), c.len) << c.request;
        k_free(p);
    }
    k_free(nullptr);
    k_allchk(0);
}

TEST(Alloc, ReallocKeepsContentOrFailsCleanly)
{
    k_ainit();
    UBYTE *a = counted(20);
    void *block = k_alloc(30000);        // keeps a from growing in place
    UBYTE *b = (UBYTE *)k_realloc(a, 300);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(k_alen(b), 300u);
    for (int i = 0; i < 28; i++)
        EXPECT_EQ(b[i], i);

    // No room: null, and the cell is as it was.
    void *rest = k_alloc((UINT)60000);
    while (k_alloc(60000) != nullptr) {
    }
    EXPECT_EQ(k_realloc(b, 65000), nullptr);
    EXPECT_EQ(k_alen(b), 300u);
    for (int i = 0; i < 28; i++)
        EXPECT_EQ(b[i], i);

    UBYTE *n = (UBYTE *)k_realloc(nullptr, 5);
    EXPECT_EQ(n == nullptr, k_alloc(5) == nullptr);
    EXPECT_EQ(k_realloc(b, 0), b);       // the smallest cell, not freed
    EXPECT_EQ(k_alen(b), 12u);
    (void)block;
    (void)rest;
}

TEST(Alloc, AdjustOpensAGap)
{
    k_ainit();
    UBYTE *c = counted(12);
    UBYTE *r = (UBYTE *)k_adjust(c, 4, 3);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(k_alen(r), 28u);
    const UBYTE want[] = {0, 1, 2, 3, 4, 5, 6, 4, 5, 6, 7, 8, 9, 10, 11};
    EXPECT_EQ(memcmp(r, want, sizeof want), 0);
}

TEST(Alloc, AdjustClosesAGap)
{
    k_ainit();
    UBYTE *c = counted(12);
    UBYTE *r = (UBYTE *)k_adjust(c, 4, -3);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(k_alen(r), 12u);
    const UBYTE want[] = {0, 1, 2, 3, 7, 8, 9, 10, 11};
    EXPECT_EQ(memcmp(r, want, sizeof want), 0);

    // Removing everything leaves the smallest cell.
    EXPECT_NE(k_adjust(r, 0, -12), nullptr);
}

TEST(Alloc, AdjustBeyondTheEndActsAtTheEnd)
{
    k_ainit();
    UBYTE *c = counted(12);
    UBYTE *r = (UBYTE *)k_adjust(c, 500, 20);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(k_alen(r), 44u);
    for (int i = 0; i < 12; i++)
        EXPECT_EQ(r[i], i);

    UBYTE *d = counted(28);
    r = (UBYTE *)k_adjust(d, 500, -4);   // the last 4 bytes go
    EXPECT_EQ(k_alen(r), 28u);
    for (int i = 0; i < 24; i++)
        EXPECT_EQ(r[i], i);
}

TEST(Alloc, AdjustWithoutRoomLeavesTheCell)
{
    k_ainit();
    UBYTE *c = counted(12);
    UBYTE *big = counted(60000);
    // A length past 16 bits is no room: nothing is moved.
    EXPECT_EQ(k_adjust(big, 10, 10000), nullptr);
    EXPECT_EQ(k_alen(big), 60012u);
    // A heap without room for the larger cell.
    for (UINT n = 60000; n; n /= 2)
        while (k_alloc(n) != nullptr) {
        }
    EXPECT_EQ(k_adjust(c, 4, 30000), nullptr);
    EXPECT_EQ(k_alen(c), 12u);
    for (int i = 0; i < 12; i++)
        ASSERT_EQ(c[i], i);
    for (UINT i = 0; i < 60012; i++)
        ASSERT_EQ(big[i], (UBYTE)i);
}

TEST(Alloc, AdjustRemovingMoreThanTheCellPanics)
{
    EXPECT_EXIT(
        {
            dup2(2, 1);
            k_ainit();
            k_adjust(counted(12), 0, -13);
        },
        testing::ExitedWithCode(3), PANIC_8411);
}

TEST(Alloc, WalkAndCount)
{
    k_ainit();
    SINT before = k_allcnt();
    void *a = k_alloc(100);
    EXPECT_EQ(k_allcnt(), before + 1);
    void *b = k_alloc(40);
    EXPECT_EQ(k_allcnt(), before + 2);
    k_free(a);
    EXPECT_EQ(k_allcnt(), before + 1);

    struct Seen { std::vector<std::pair<int, unsigned>> blocks; } seen;
    k_allwalk([](void *arg, SINT used, UINT size) {
        ((Seen *)arg)->blocks.push_back({used != 0, size});
    }, &seen);
    ASSERT_GE(seen.blocks.size(), 3u);
    EXPECT_EQ(seen.blocks[0], std::make_pair(0, 112u));   // a, freed
    EXPECT_EQ(seen.blocks[1], std::make_pair(1, 48u));    // b
    (void)b;
}

TEST(Alloc, DamagedHeaderPanics)
{
    EXPECT_EXIT(
        {
            watchPanic();
            k_ainit();
            UBYTE *a = (UBYTE *)k_alloc(20);
            damaged = k_alloc(20);
            memset(a + 28, 0x33, 4);     // writes 4 bytes past a, over the next header
            k_allchk(7);
        },
        testing::ExitedWithCode(3),
        std::string(PANIC_8410) + "HEAPSTAT=7 BAD_HEAP=damaged$");
    EXPECT_EXIT(
        {
            watchPanic();
            k_ainit();
            UBYTE *a = (UBYTE *)k_alloc(20);
            damaged = a;
            memset(a - 4, 0, 4);
            k_allcnt();
        },
        testing::ExitedWithCode(3),
        std::string(PANIC_8410) + "HEAPSTAT=-1 BAD_HEAP=damaged$");
}

TEST(Alloc, HeapWithoutBlocksIsNotSound)
{
    EXPECT_EXIT(
        {
            watchPanic();
            k_allchk(5);
        },
        testing::ExitedWithCode(3),
        std::string(PANIC_8410) + "HEAPSTAT=5 BAD_HEAP=null$");
}
