/* The test controls (dos_test.h). Each armed control applies to the
   next call of its function only. The dispatcher reaches them through
   dos_controls, which they fill in when a test first arms one. */
#include "dos_files.h"
#include "dos_test.h"

// Keeps one pending order of each kind in a slot that the arming calls fill and the hooks in the
// controls table empty as they answer. Arming a kind again before it is used replaces the earlier
// order.
static struct { int armed; uint8_t ah; uint16_t err; } failNext;
static struct { int armed; uint8_t ah; uint8_t code; } critNext;
static struct { int armed; uint8_t ah; uint16_t count; } shortNext;
static int writeOutNext;

static int outcome(uint8_t ah)
{
    // A call with another function number leaves the order waiting.
    if (failNext.armed && failNext.ah == ah) {
        failNext.armed = 0;
        return failNext.err;
    }
    // With both kinds armed for one function, the first call takes the plain failure and the
    // second this one.
    if (critNext.armed && critNext.ah == ah) {
        critNext.armed = 0;
        return dos_critical(critNext.code, ah == DOS_FN_WRITE);
    }
    return -1;
}

static int shortLimit(uint8_t ah)
{
    // A count of 0 is a real limit, so -1 has to mean none.
    if (!shortNext.armed || shortNext.ah != ah)
        return -1;
    shortNext.armed = 0;
    return shortNext.count;
}

static int writeOutFault(void)
{
    int err = writeOutNext;
    writeOutNext = 0;
    return err;
}

static const DosControls controls = {outcome, shortLimit, writeOutFault};

static void arm(void) { dos_controls = &controls; }

extern "C" void dos_test_version(uint8_t m) { dos_major = m; }

extern "C" void dos_test_fail(uint8_t ah, uint16_t err)
{
    arm();
    failNext.armed = 1; failNext.ah = ah; failNext.err = err;
}

extern "C" void dos_test_critical(uint8_t ah, uint8_t code)
{
    arm();
    critNext.armed = 1; critNext.ah = ah; critNext.code = code;
}

extern "C" void dos_test_short(uint8_t ah, uint16_t count)
{
    arm();
    shortNext.armed = 1; shortNext.ah = ah; shortNext.count = count;
}

extern "C" void dos_test_write_out_fails(int err)
{
    arm();
    writeOutNext = err;
}

extern "C" unsigned long dos_test_listings(void) { return dos_listings; }

extern "C" void dos_test_reset(void)
{
    // The hooks stay installed; with the slots empty they answer -1, -1 and 0.
    failNext.armed = critNext.armed = shortNext.armed = 0;
    writeOutNext = 0;
    dos_major = 5;
    dos_drives_forget();
}
