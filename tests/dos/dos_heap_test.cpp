// The host's process heap: unit rounding, allocation to exhaustion,
// resizing with and without room, the walk, and the check finding a
// damaged header.
#include <gtest/gtest.h>

#include "dos_heap.h"

#include <string.h>
#include <sys/mman.h>
#include <unistd.h>

#include <vector>

namespace {

const uint32_t ARENA = 512 * 1024;

struct Walked {
    uint32_t size;
    int used;
};

std::vector<Walked> walk(int *end = nullptr)
{
    std::vector<Walked> out;
    DOS_HEAPWALK w{};
    int rc;
    while ((rc = dos_hwalk(&w)) == DOS_HEAPOK)
        out.push_back({w.size, w.used});
    if (end)
        *end = rc;
    return out;
}

} // namespace

TEST(DosHeap, EmptyUntilFirstAllocation)
{
    EXPECT_EQ(dos_hcheck(nullptr), DOS_HEAPEMPTY);
    DOS_HEAPWALK w{};
    EXPECT_EQ(dos_hwalk(&w), DOS_HEAPEMPTY);
    EXPECT_EQ(dos_hspace(), ARENA);
    void *p = dos_halloc(2);
    ASSERT_NE(p, nullptr);
    dos_hfree(p);
    EXPECT_EQ(dos_hcheck(nullptr), DOS_HEAPOK);
    EXPECT_EQ(dos_hspace(), ARENA);
}

TEST(DosHeap, CellsAreWholeUnitsLessTheHeader)
{
    const struct { size_t request, usable; } cases[] = {
        {1, 12}, {12, 12}, {13, 28}, {28, 28}, {29, 44}, {1024, 1036}, {65532, 65532},
    };
    for (auto c : cases) {
        void *p = dos_halloc(c.request);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(dos_hsize(p), c.usable) << c.request;
        EXPECT_EQ((uintptr_t)p % 16, 0u);
        memset(p, 0xEE, c.usable);       // the whole length is usable
        EXPECT_EQ(dos_hcheck(nullptr), DOS_HEAPOK);
        dos_hfree(p);
    }
    EXPECT_EQ(dos_hsize(nullptr), 0u);
}

TEST(DosHeap, ExhaustionGivesNullAndFreeingRejoins)
{
    std::vector<void *> cells;
    void *p;
    while ((p = dos_halloc(1000)) != nullptr)
        cells.push_back(p);
    EXPECT_EQ(cells.size(), ARENA / 1008);
    EXPECT_LT(dos_hspace(), 1008u);
    EXPECT_EQ(dos_halloc(ARENA), nullptr);
    EXPECT_EQ(dos_halloc((size_t)-1), nullptr);
    for (void *c : cells)
        dos_hfree(c);
    // Freed neighbours join again: the whole arena is one cell.
    p = dos_halloc(ARENA - 4);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(dos_halloc(1), nullptr);
    dos_hfree(p);
    EXPECT_EQ(dos_hspace(), ARENA);
}

TEST(DosHeap, FreeIgnoresWhatIsNoCell)
{
    char local[32];
    void *p = dos_halloc(40);
    dos_hfree(nullptr);
    dos_hfree(local);
    dos_hfree((char *)p + 16);
    EXPECT_EQ(dos_hsize(p), 44u);
    dos_hfree(p);
    dos_hfree(p);                        // a second free changes nothing
    EXPECT_EQ(dos_hcheck(nullptr), DOS_HEAPOK);
    EXPECT_EQ(dos_hspace(), ARENA);
}

TEST(DosHeap, ResizeKeepsContent)
{
    unsigned char *a = (unsigned char *)dos_halloc(20);
    unsigned char *b = (unsigned char *)dos_halloc(20);
    for (int i = 0; i < 28; i++)
        a[i] = (unsigned char)i;

    // Grow with a cell in use behind it: moves.
    unsigned char *a2 = (unsigned char *)dos_hrealloc(a, 100);
    ASSERT_NE(a2, nullptr);
    EXPECT_NE(a2, a);
    EXPECT_EQ(dos_hsize(a2), 108u);
    for (int i = 0; i < 28; i++)
        EXPECT_EQ(a2[i], i);

    // Shrink and grow again into the freed tail: stays in place.
    EXPECT_EQ(dos_hrealloc(a2, 10), a2);
    EXPECT_EQ(dos_hsize(a2), 12u);
    EXPECT_EQ(dos_hrealloc(a2, 60), a2);
    for (int i = 0; i < 12; i++)
        EXPECT_EQ(a2[i], i);

    EXPECT_EQ(dos_hrealloc(nullptr, 5) != nullptr, true);
    dos_hfree(b);
    EXPECT_EQ(dos_hcheck(nullptr), DOS_HEAPOK);
}

TEST(DosHeap, ResizeWithoutRoomLeavesTheCell)
{
    unsigned char *a = (unsigned char *)dos_halloc(100);
    unsigned char *b = (unsigned char *)dos_halloc(ARENA / 2);
    ASSERT_NE(b, nullptr);
    memset(a, 0x5C, 108);
    // Room behind a is a free remnant smaller than asked for.
    EXPECT_EQ(dos_hrealloc(a, ARENA / 2), nullptr);
    EXPECT_EQ(dos_hsize(a), 108u);
    for (int i = 0; i < 108; i++)
        ASSERT_EQ(a[i], 0x5C);
    EXPECT_EQ(dos_hrealloc(a, (size_t)-1), nullptr);
    EXPECT_EQ(dos_hsize(a), 108u);
    EXPECT_EQ(dos_hcheck(nullptr), DOS_HEAPOK);
}

TEST(DosHeap, WalkYieldsEveryBlock)
{
    void *a = dos_halloc(10);
    void *b = dos_halloc(30);
    void *c = dos_halloc(200);
    dos_hfree(b);
    int end = 0;
    std::vector<Walked> blocks = walk(&end);
    EXPECT_EQ(end, DOS_HEAPEND);
    ASSERT_EQ(blocks.size(), 4u);
    EXPECT_EQ(blocks[0].size, 16u);
    EXPECT_TRUE(blocks[0].used);
    EXPECT_EQ(blocks[1].size, 48u);
    EXPECT_FALSE(blocks[1].used);
    EXPECT_EQ(blocks[2].size, 208u);
    EXPECT_TRUE(blocks[2].used);
    EXPECT_FALSE(blocks[3].used);
    EXPECT_EQ(blocks[3].size, ARENA - 16 - 48 - 208);
    EXPECT_EQ(dos_hspace(), ARENA - 16 - 208);

    DOS_HEAPWALK w{};
    w.entry = (char *)c + 16;
    EXPECT_EQ(dos_hwalk(&w), DOS_HEAPBADPTR);
    dos_hfree(a);
    dos_hfree(c);
}

TEST(DosHeap, DamagedHeaderIsFound)
{
    void *a = dos_halloc(10);
    void *b = dos_halloc(10);
    void *c = dos_halloc(10);
    ASSERT_NE(c, nullptr);
    memset((char *)b - 4, 0x41, 4);      // a run-away write over b's header
    void *where = nullptr;
    EXPECT_EQ(dos_hcheck(&where), DOS_HEAPBADNODE);
    EXPECT_EQ(where, b);
    int end = 0;
    EXPECT_EQ(walk(&end).size(), 1u);
    EXPECT_EQ(end, DOS_HEAPBADNODE);
    DOS_HEAPWALK w{};
    w.entry = a;
    EXPECT_EQ(dos_hwalk(&w), DOS_HEAPBADNODE);
    EXPECT_EQ(w.entry, b);
    // A damaged cell is no cell: it is neither freed nor measured.
    EXPECT_EQ(dos_hsize(b), 0u);
    dos_hfree(b);
    EXPECT_EQ(dos_hrealloc(b, 50), nullptr);

    // A unit count that runs past the arena is damage too.
    uint16_t h[2] = {0xFFFF, (uint16_t)(0xFFFF ^ 0xA55A)};
    memcpy((char *)b - 4, h, 4);
    EXPECT_EQ(dos_hcheck(nullptr), DOS_HEAPBADNODE);
}

TEST(DosHeap, UnusedArenaCostsNoMemory)
{
    // Only headers are written: a large cell that is never filled leaves
    // its pages untouched, so the arena adds nothing to resident memory.
    char *p = (char *)dos_halloc(2);
    void *big = dos_halloc(400000);
    ASSERT_NE(big, nullptr);
    dos_hfree(big);
    dos_hcheck(nullptr);
    DOS_HEAPWALK w{};
    while (dos_hwalk(&w) == DOS_HEAPOK) {
    }
    long page = sysconf(_SC_PAGESIZE);
    uintptr_t from = ((uintptr_t)p + 2 * page) & ~(uintptr_t)(page - 1);
    size_t len = ARENA - 3 * (size_t)page;
    std::vector<unsigned char> in(len / page + 1);
    ASSERT_EQ(mincore((void *)from, len, in.data()), 0);
    int resident = 0;
    for (size_t i = 0; i < len / page; i++)
        resident += in[i] & 1;
    EXPECT_LE(resident, 2);
}
