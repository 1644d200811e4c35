/* The process heap: blocks laid end to end over a fixed arena, found by
   walking their headers from the first. Free neighbours are joined when a
   free or an allocation meets them. Only the headers are written, so the
   arena's pages stay untouched (and cost no memory) until cells reach
   them. */
#include "dos_heap.h"

#include <string.h>

enum {
    UNIT = 16,
    HDR = 4,
    UNITS = 32768,               /* 512 KiB */
    SEAL_USED = 0xA55A,
    SEAL_FREE = 0x5AA5
};

/* Headers sit 4 bytes ahead of a 16-byte boundary so that cells are
   aligned for any object. */
alignas(16) static unsigned char arena[UNITS * UNIT + UNIT];
static unsigned char *const base = arena + UNIT - HDR;
static int ready;

struct Block {
    uint32_t units;
    int used;
};

static unsigned char *at(uint32_t unit) { return base + (size_t)unit * UNIT; }

/* The header of the block at unit, or units 0 when it is damaged. */
static Block header(uint32_t unit)
{
    uint16_t h[2];
    Block b = {0, 0};
    memcpy(h, at(unit), sizeof h);
    uint32_t n = h[0];
    if (n == 0 || unit + n > UNITS)
        return b;
    if ((uint16_t)(h[0] ^ h[1]) == SEAL_USED)
        b.used = 1;
    else if ((uint16_t)(h[0] ^ h[1]) != SEAL_FREE)
        return b;
    b.units = n;
    return b;
}

static void setHeader(uint32_t unit, uint32_t units, int used)
{
    uint16_t h[2];
    h[0] = (uint16_t)units;
    h[1] = (uint16_t)(h[0] ^ (used ? SEAL_USED : SEAL_FREE));
    memcpy(at(unit), h, sizeof h);
}

static void start(void)
{
    if (!ready) {
        setHeader(0, UNITS, 0);
        ready = 1;
    }
}

/* Units of a request; more than the arena when it cannot fit at all. */
static uint32_t unitsFor(size_t size)
{
    if (size > (size_t)UNITS * UNIT)
        return UNITS + 1;
    return (uint32_t)((size + UNIT + HDR - 1) / UNIT);
}

/* The unit of the block whose cell is p, or -1 when p is no cell in use
   whose header is sound. */
static long cellUnit(const void *p)
{
    const unsigned char *c = (const unsigned char *)p;
    if (!ready || c < base + HDR || c >= base + (size_t)UNITS * UNIT)
        return -1;
    size_t off = (size_t)(c - HDR - base);
    if (off % UNIT)
        return -1;
    Block b = header((uint32_t)(off / UNIT));
    return (b.units && b.used) ? (long)(off / UNIT) : -1;
}

/* The free units that directly follow block u, without joining them. */
static uint32_t freeAfter(uint32_t u, uint32_t units)
{
    uint32_t n = 0;
    while (u + units + n < UNITS) {
        Block next = header(u + units + n);
        if (next.units == 0 || next.used)
            break;
        n += next.units;
    }
    return n;
}

/* Join the free blocks that follow block u into it; returns its units. */
static uint32_t joinFree(uint32_t u, uint32_t units, int used)
{
    uint32_t n = units + freeAfter(u, units);
    if (n != units)
        setHeader(u, n, used);
    return n;
}

/* Make block u (of units) an in-use block of need units, the rest free. */
static void *take(uint32_t u, uint32_t units, uint32_t need)
{
    if (units > need)
        setHeader(u + need, units - need, 0);
    setHeader(u, need, 1);
    return at(u) + HDR;
}

extern "C" void *dos_halloc(size_t size)
{
    uint32_t need = unitsFor(size);
    start();
    for (uint32_t u = 0; u < UNITS && need <= UNITS;) {
        Block b = header(u);
        if (b.units == 0)
            return nullptr;                /* damaged: the check reports it */
        if (!b.used) {
            b.units = joinFree(u, b.units, 0);
            if (b.units >= need)
                return take(u, b.units, need);
        }
        u += b.units;
    }
    return nullptr;
}

extern "C" void dos_hfree(void *cell)
{
    long u = cellUnit(cell);
    if (u >= 0) {
        uint32_t n = header((uint32_t)u).units;
        setHeader((uint32_t)u, n, 0);
        joinFree((uint32_t)u, n, 0);
    }
}

extern "C" void *dos_hrealloc(void *cell, size_t size)
{
    if (cell == nullptr)
        return dos_halloc(size);
    long u = cellUnit(cell);
    uint32_t need = unitsFor(size);
    if (u < 0 || need > UNITS)
        return nullptr;
    Block b = header((uint32_t)u);
    if (need > b.units) {
        /* Grow in place over free neighbours, else move; the cell stays
           as it was when neither is possible. */
        if (b.units + freeAfter((uint32_t)u, b.units) < need) {
            void *n = dos_halloc(size);
            if (n == nullptr)
                return nullptr;
            memcpy(n, cell, (size_t)b.units * UNIT - HDR);
            dos_hfree(cell);
            return n;
        }
        b.units = joinFree((uint32_t)u, b.units, 1);
    }
    take((uint32_t)u, b.units, need);
    if (b.units > need)
        joinFree((uint32_t)u + need, b.units - need, 0);
    return cell;
}

extern "C" size_t dos_hsize(const void *cell)
{
    long u = cellUnit(cell);
    return u < 0 ? 0 : (size_t)header((uint32_t)u).units * UNIT - HDR;
}

extern "C" int dos_hcheck(void **where)
{
    uint32_t u = 0;
    if (where)
        *where = nullptr;
    if (!ready)
        return DOS_HEAPEMPTY;
    while (u < UNITS) {
        Block b = header(u);
        if (b.units == 0) {
            if (where)
                *where = at(u) + HDR;
            return DOS_HEAPBADNODE;
        }
        u += b.units;
    }
    return DOS_HEAPOK;
}

extern "C" int dos_hwalk(DOS_HEAPWALK *w)
{
    uint32_t u = 0;
    if (!ready)
        return DOS_HEAPEMPTY;
    if (w->entry != nullptr) {
        /* Find the caller's block from the first, so a pointer that is
           no block boundary is told apart from a damaged header. */
        for (;;) {
            if (u >= UNITS)
                return DOS_HEAPBADPTR;
            Block b = header(u);
            if (b.units == 0) {
                w->entry = at(u) + HDR;
                return DOS_HEAPBADNODE;
            }
            u += b.units;
            if (at(u - b.units) + HDR == w->entry)
                break;
        }
    }
    if (u == UNITS)
        return DOS_HEAPEND;
    Block b = header(u);
    w->entry = at(u) + HDR;
    if (b.units == 0)
        return DOS_HEAPBADNODE;
    w->size = b.units * UNIT;
    w->used = b.used;
    return DOS_HEAPOK;
}

extern "C" uint32_t dos_hspace(void)
{
    uint32_t u = 0, freeBytes = 0;
    if (!ready)
        return (uint32_t)UNITS * UNIT;
    while (u < UNITS) {
        Block b = header(u);
        if (b.units == 0)
            break;
        if (!b.used)
            freeBytes += b.units * UNIT;
        u += b.units;
    }
    return freeBytes;
}
