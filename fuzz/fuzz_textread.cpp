/* The text layer of LOC:: reading arbitrary files record by record.

   Input: four control bytes, then the file's content. Each run writes the
   content to a file in a directory of this process, opens it as a text
   file and reads it twice:
   - record by record with room for a whole record, until the end of the
     text, which must come within one read per byte of the file (each read
     consumes at least a line end) and then stays;
   - again from the start with the control bytes choosing, step by step,
     the room of each read (256, 257, 10, 1 or 0), a re-read of the last
     record through its remembered start (seek modes 4 and 5), which must
     give the same result and text, or a rewind (mode 6).
   Every record must fit the room it was given and 256 characters, and hold
   no line end and no Ctrl-Z; the caller's buffer is a heap block of exactly
   the room, so a byte stored beyond it is caught. */
#include "kelp.h"
#include "dos.h"

#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>
#include <sys/stat.h>

extern char **environ;

namespace {

char dir[32];
const TEXT kName[] = "F.TXT";

void check(bool ok)
{
    if (!ok)
        abort();
}

void cleanup()
{
    unlink(kName);
    if (chdir("/tmp") == 0)
        rmdir(dir);
}

/* One read with the given room; checks the record and returns the result. */
SINT readRecord(void *h, UWORD room, TEXT **copy)
{
    TEXT *buf = (TEXT *)malloc(room);
    SINT r = k_read(h, buf, room);
    if (r >= 0) {
        check(r <= room && r <= 256);
        for (SINT i = 0; i < r; i++)
            check(buf[i] != 13 && buf[i] != 10 && buf[i] != 26);
    } else {
        check(r == -36 || r == -43);
    }
    if (copy) {
        *copy = (TEXT *)malloc(r > 0 ? (size_t)r : 1);
        if (r > 0)
            memcpy(*copy, buf, (size_t)r);
    }
    free(buf);
    return r;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    snprintf(dir, sizeof dir, "/tmp/T%07ld", (long)getpid() % 10000000);
    mkdir(dir, 0700);
    if (chdir(dir) != 0)
        abort();
    atexit(cleanup);
    dos_start(*argc, *argv, environ);
    k_startup();
    k_inst(&K_FILE, NULL);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 4 || size > 16384)
        return 0;
    const uint8_t *ctl = data;
    data += 4, size -= 4;

    FILE *f = fopen(kName, "wb");
    check(f != nullptr);
    check(fwrite(data, 1, size, f) == size);
    check(fclose(f) == 0);

    void *h = nullptr;
    TEXT name[128];
    strcpy(name, kName);
    SINT r = k_open(&h, name, K_OPEN_EXISTING | K_FMT_TEXT);
    check(r == 0 && h != nullptr);

    /* Plain reads: the end of the text within one read per byte. */
    size_t reads = 0;
    while ((r = readRecord(h, 256, nullptr)) != -36) {
        reads++;
        check(reads <= size + 1);
    }
    check(readRecord(h, 256, nullptr) == -36);

    /* Mixed reads, re-reads and rewinds from the start. */
    SLONG off = 0;
    check(k_seek(h, K_SEEK_REWIND, &off) == 0);
    static const UWORD rooms[] = {256, 257, 10, 1, 0, 256, 300, 2};
    size_t steps = 0, rewinds = 0;
    for (;;) {
        uint8_t c = ctl[steps % 4] >> (steps / 4 % 2 * 4);
        if (++steps > 4 * (size + 2))
            break;
        UWORD room = rooms[c & 7];
        TEXT *first = nullptr;
        r = readRecord(h, room, &first);
        if (r == -36 && (c & 8) == 0) {
            free(first);
            break;
        }
        if (c & 8) {
            if (r >= 0 && rewinds < 2) {
                rewinds++;
                off = 0;
                check(k_seek(h, K_SEEK_REWIND, &off) == 0);
            } else if (r >= 0) {
                SLONG start = -1;
                check(k_seek(h, K_SEEK_RECORD, &start) == 0 && start >= 0);
                SLONG to = start;
                check(k_seek(h, K_SEEK_SETRECORD, &to) == 0 && to == start);
                TEXT *again = nullptr;
                SINT r2 = readRecord(h, room, &again);
                check(r2 == r && memcmp(first, again, (size_t)r) == 0);
                free(again);
            }
        }
        free(first);
    }

    check(k_close(h) == 0);
    return 0;
}
