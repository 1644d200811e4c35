/* k_getflg on arbitrary command texts and formats.

   Input: one control byte (the capacities of the string records), the
   format up to the first zero byte, then the command text (at most 300
   characters: one longer than the 257 that fit the parser's 258-byte
   working copy must be refused with -7 and left as it is). Both texts are
   copied into heap blocks of exactly their size, so a read or a write one
   byte beyond either is caught.

   Every destination is a slot large enough for any item type; the slots of
   string items point at arrays of their own. After the call every stored
   string must lie inside the command text's storage, the counts within
   their capacities, and switches 0 or 1. */
#include "kelp.h"

#include <stdint.h>
#include <stdlib.h>
#include <string.h>

namespace {

const int kSlots = 24;    /* more than the items a format can name */
const int kRoom = 4;      /* entries of each string record's array */

union Slot {
    K_GETFLG rec;
    UWORD w;
    ULONG l;
};

Slot slots[kSlots];
TEXT *lists[kSlots][kRoom];

void check(bool ok)
{
    if (!ok)
        abort();
}

/* A stored string starts inside the command storage and ends there. */
void checkString(const TEXT *s, const TEXT *cmd, size_t size)
{
    check(s >= cmd && s < cmd + size);
    check(memchr(s, 0, size - (size_t)(s - cmd)) != nullptr);
}

/* A string record the parser reached: its count within its capacity, its
   array untouched, every string inside the command storage. */
void checkRecord(const Slot &s, TEXT **list, const TEXT *cmd, size_t size)
{
    if (s.rec.argc == 0xA5A5)
        return;
    check(s.rec.argc <= s.rec.argm && s.rec.argp == list);
    for (int k = 0; k < s.rec.argc; k++)
        checkString(s.rec.argp[k], cmd, size);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    uint8_t ctl = data[0];
    data++, size--;

    const uint8_t *z = (const uint8_t *)memchr(data, 0, size);
    size_t flen = z ? (size_t)(z - data) : size;
    if (flen > 3 * kSlots - 6)
        return 0;
    const uint8_t *c = z ? z + 1 : data + size;
    size_t clen = (size_t)(data + size - c);
    const uint8_t *cz = (const uint8_t *)memchr(c, 0, clen);
    if (cz)
        clen = (size_t)(cz - c);
    if (clen > 300)
        clen = 300;

    TEXT *fmt = (TEXT *)malloc(flen + 1);
    memcpy(fmt, data, flen);
    fmt[flen] = 0;
    TEXT *cmd = (TEXT *)malloc(clen + 1);
    memcpy(cmd, c, clen);
    cmd[clen] = 0;

    memset(slots, 0xA5, sizeof slots);
    for (int i = 0; i < kSlots; i++) {
        slots[i].rec.argm = (UWORD)((ctl >> (i % 4 * 2)) & 3) + (i == kSlots - 1);
        slots[i].rec.argp = lists[i];
        memset(lists[i], 0, sizeof lists[i]);
    }

    SINT r = k_getflg(cmd, fmt,
        &slots[0], &slots[1], &slots[2], &slots[3], &slots[4], &slots[5],
        &slots[6], &slots[7], &slots[8], &slots[9], &slots[10], &slots[11],
        &slots[12], &slots[13], &slots[14], &slots[15], &slots[16], &slots[17],
        &slots[18], &slots[19], &slots[20], &slots[21], &slots[22], &slots[23]);
    if (clen > 257) {
        /* Too long for the working copy: refused, nothing touched. */
        check(r == -7 && memcmp(cmd, c, clen) == 0);
        free(fmt);
        free(cmd);
        return 0;
    }
    check(r == 0 || r == -1 || r == -2 || r == -6);

    /* Walk the format the way the parser does to know each slot's type;
       a string record the parser reached (its count was reset) is checked
       whatever the result, since strings stored before a failure stay. */
    int item = 0;
    const TEXT *f = fmt;
    bool listEnded = true;
    while (*f) {
        TEXT type = f[1];
        if (type == 0) {
            listEnded = false;
            break;
        }
        if (type == '!' && r == 0)
            check(slots[item].w <= 1);
        if (type == '*')
            checkRecord(slots[item], lists[item], cmd, clen + 1);
        item++;
        f += 2;
        if (*f != ',')
            break;
        f++;
    }
    if (listEnded)
        checkRecord(slots[item], lists[item], cmd, clen + 1);

    free(fmt);
    free(cmd);
    return 0;
}
