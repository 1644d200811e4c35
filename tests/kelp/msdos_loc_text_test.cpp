/* The text layer of LOC:: on real files: records and their line ends,
   record limits, Ctrl-Z, record seeks, record writes and the read-ahead
   beneath. */
#include "kelp.h"
#include "loc_impl.h"
#include "dos_test.h"
#include "loc_tmpdir.h"
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

// Opens files through the text layer and compares what k_read delivers, record by record, with the
// bytes put on the host. The fixture's open adds the text format to the mode, and rec folds a
// record or its error into one string, so that a whole reading sequence can be listed as expected
// strings. Record positions are byte offsets of where a record starts, and the tests use them to
// go back, to check writes and to follow the read-ahead. The last tests cover failures at open and
// close, and what they leave in the handle.
class LocText : public LocHandle {
protected:
    SWORD open(const std::string &name, UINT mode) { return LocHandle::open(name, mode | K_FMT_TEXT); }
    /* One record, or its error as "#code". */
    std::string rec(UINT room = 300)
    {
        // The extra byte keeps the buffer valid for a room of 0. The default room of 300 lies
        // above the layer's limit of 256, so a -43 with it comes from that limit and not from the
        // caller's buffer.
        std::string s(room + 1, '\0');
        SINT got = k_read(h, &s[0], room);
        return got < 0 ? "#" + std::to_string(got) : s.substr(0, (size_t)got);
    }
    SLONG seek(SINT mode, SLONG off = 0)
    {
        EXPECT_EQ(k_seek(h, mode, &off), 0);
        return off;
    }
    // Follows the open handle down two levels, from its header to the text layer and from there to
    // the binary file, whose position shows how far was read ahead. It may only be used while a
    // text file is open.
    LOC_FILE *beneath() { return (LOC_FILE *)((LOC_TEXT *)((K_IOHDR *)h)->top)->hdr.top; }
};

struct Lines {
    std::string bytes;
    std::vector<std::string> reads;
};

std::string chars(size_t n, char c = 'x') { return std::string(n, c); }

TEST_F(LocText, RecordsAndTheirEnds)
{
    // CR LF and LF CR count as one line end, but a doubled character as two, which gives the empty
    // record in between. A line of 257 characters is reported once as -43 and skipped whole, so
    // the next read delivers B. The literals are split behind \x1a because the letters that follow
    // are hex digits and would be taken into the escape.
    const Lines cases[] = {
        {"A\r\nB\r\n", {"A", "B", "#-36"}},
        {"A\n\rB\n\r", {"A", "B", "#-36"}},
        {"A\rB\r", {"A", "B", "#-36"}},
        {"A\nB\n", {"A", "B", "#-36"}},
        {"A\r\rB\r\n", {"A", "", "B", "#-36"}},
        {"A\n\nB\n", {"A", "", "B", "#-36"}},
        {"\r\n\r\n", {"", "", "#-36"}},
        {"", {"#-36", "#-36"}},
        /* a last line without its end is not delivered */
        {"A\r\nB", {"A", "#-36", "#-36"}},
        /* Ctrl-Z ends a record and is consumed; at a record's start it stays */
        {"AB\x1a" "CD\r\n", {"AB", "CD", "#-36"}},
        {"A\r\n\x1a" "B\r\n", {"A", "#-36", "#-36"}},
        {"AB\x1a", {"AB", "#-36"}},
        {chars(256) + "\r\nB\r\n", {chars(256), "B", "#-36"}},
        {chars(257) + "\r\nB\r\n", {"#-43", "B", "#-36"}},
        {chars(600) + "\nB\n", {"#-43", "B", "#-36"}},
        {chars(257) + "\r\n", {"#-43", "#-36"}},
    };
    int i = 0;
    for (const Lines &c : cases) {
        std::string name = "T" + std::to_string(i++) + ".TXT";
        put(name, c.bytes);
        SCOPED_TRACE(name);
        ASSERT_EQ(open(name, 0), 0);
        for (const std::string &want : c.reads)
            EXPECT_EQ(rec(), want);
        EXPECT_EQ(k_close(h), 0);
    }
}

TEST_F(LocText, RoomOfTheCaller)
{
    put("R.TXT", chars(11, 'a') + "\r\n" + chars(10, 'b') + "\r\nc\r\n");
    ASSERT_EQ(open("R.TXT", 0), 0);
    // A record longer than the room is used up by the refusal: the next read gives the b line,
    // which fits exactly, and the refused read with room 0 uses up the c line.
    EXPECT_EQ(rec(10), "#-43");
    EXPECT_EQ(rec(10), chars(10, 'b'));
    EXPECT_EQ(rec(0), "#-43");
    EXPECT_EQ(rec(10), "#-36");
    EXPECT_EQ(k_close(h), 0);
}

TEST_F(LocText, ReadsAheadInBlocks)
{
    /* 1022 bytes of whole lines, then a line whose CR LF straddles the
       first block's end */
    std::string head;
    // The loop stops at 92 lines of 11 bytes, 1012 in all, and the line of 10 added below brings
    // it to 1022. Z then lies at 1022, its CR at 1023 and its LF at 1024, the first byte of the
    // second block.
    while (head.size() < 1012)
        head += "ABCDEFGHI\r\n";
    head += "ABCDEFGH\r\n";
    ASSERT_EQ(head.size(), 1022u);
    put("B.TXT", head + "Z\r\nNEXT\r\n" + chars(2000, 'q'));
    ASSERT_EQ(open("B.TXT", 0), 0);
    EXPECT_EQ(rec(), "ABCDEFGHI");
    // One short record has already made the layer fetch a whole block.
    EXPECT_EQ(beneath()->position, 1024);
    EXPECT_EQ(seek(K_SEEK_RECORD), 0);
    for (int i = 1; i < 92; i++)
        rec();
    EXPECT_EQ(rec(), "ABCDEFGH");
    EXPECT_EQ(rec(), "Z");
    // The CR was the last byte of the first block, so the second had to be fetched to see whether
    // an LF belongs to it.
    EXPECT_EQ(beneath()->position, 2048);
    EXPECT_EQ(rec(), "NEXT");
    // NEXT starts behind Z and its line end: 1022 + 3. The position is that of the record, not of
    // the 2048 bytes read ahead.
    EXPECT_EQ(seek(K_SEEK_RECORD), 1025);
    EXPECT_EQ(k_close(h), 0);
}

TEST_F(LocText, RecordSeeks)
{
    put("S.TXT", "one\r\ntwo\r\nthree\r\n");
    ASSERT_EQ(open("S.TXT", 0), 0);
    EXPECT_EQ(rec(), "one");
    EXPECT_EQ(rec(), "two");
    // The position reported is the start of the record just read, not of the next one, so setting
    // it again delivers the same record once more.
    SLONG two = seek(K_SEEK_RECORD);
    EXPECT_EQ(two, 5);
    EXPECT_EQ(rec(), "three");
    EXPECT_EQ(seek(K_SEEK_SETRECORD, two), 5);
    EXPECT_EQ(rec(), "two");
    EXPECT_EQ(seek(K_SEEK_RECORD), 5);
    // The odd value shows that a rewind leaves the caller's offset untouched.
    SLONG off = 777;
    ASSERT_EQ(k_seek(h, K_SEEK_REWIND, &off), 0);
    EXPECT_EQ(off, 777);
    EXPECT_EQ(seek(K_SEEK_RECORD), 0);
    EXPECT_EQ(rec(), "one");
    /* a record position past the end stops at the end */
    EXPECT_EQ(seek(K_SEEK_SETRECORD, 999), 17);
    EXPECT_EQ(rec(), "#-36");
    off = 0;
    // Seeks by bytes are refused on a text file; only rewinding and the record modes work.
    EXPECT_EQ(k_seek(h, K_SEEK_START, &off), -45);
    EXPECT_EQ(k_seek(h, K_SEEK_CURRENT, &off), -45);
    EXPECT_EQ(k_seek(h, 7, &off), -45);
    EXPECT_EQ(k_close(h), 0);
}

TEST_F(LocText, WritesAddTheLineEnd)
{
    ASSERT_EQ(open("W.TXT", 0x102), 0);
    EXPECT_EQ(k_write(h, (void *)"AB", 2), 0);
    // After a write the position is the start of the record written: 0 for AB, then 4 behind its
    // two characters and line end.
    EXPECT_EQ(seek(K_SEEK_RECORD), 0);
    std::string full = chars(256, 'f');
    EXPECT_EQ(k_write(h, (void *)full.data(), 256), 0);
    EXPECT_EQ(seek(K_SEEK_RECORD), 4);
    std::string over = chars(257, 'o');
    // A record above 256 characters is refused whole, and the file's final contents show that no
    // part of it was written. An empty record is valid and adds just a line end.
    EXPECT_EQ(k_write(h, (void *)over.data(), 257), -2);
    EXPECT_EQ(k_write(h, (void *)"", 0), 0);
    /* flush and size changes pass down to the binary file */
    EXPECT_EQ(k_iow(h, K_REQ_FLUSH), 0);
    EXPECT_EQ(k_close(h), 0);
    EXPECT_EQ(get("W.TXT"), "AB\r\n" + full + "\r\n\r\n");

    ASSERT_EQ(open("W.TXT", 0), 0);
    // This open does not allow writing, so both requests are refused, and the file can still be
    // read afterwards.
    EXPECT_EQ(k_write(h, (void *)"AB", 2), -44);
    EXPECT_EQ(k_iow(h, K_REQ_FLUSH), -44);
    EXPECT_EQ(rec(), "AB");
    EXPECT_EQ(k_close(h), 0);
}

TEST_F(LocText, AppendStartsBehindTheText)
{
    put("A.TXT", "old\r\n");
    ASSERT_EQ(open("A.TXT", K_OPEN_APPEND | K_ACC_UPDATE), 0);
    EXPECT_EQ(k_write(h, (void *)"new", 3), 0);
    EXPECT_EQ(seek(K_SEEK_RECORD), 5);
    SLONG off = 0;
    // The same handle goes back to the start and reads the old text and then the new record,
    // before any close.
    ASSERT_EQ(k_seek(h, K_SEEK_REWIND, &off), 0);
    EXPECT_EQ(rec(), "old");
    EXPECT_EQ(rec(), "new");
    EXPECT_EQ(k_close(h), 0);
    EXPECT_EQ(get("A.TXT"), "old\r\nnew\r\n");
}

TEST_F(LocText, CloseReportsTheHostsClose)
{
    put("C.TXT", "line\r\n");
    ASSERT_EQ(open("C.TXT", 0), 0);
    EXPECT_EQ(rec(), "line");
    dos_test_fail(DOS_FN_CLOSE, 31);
    EXPECT_EQ(k_close(h), -40);
    EXPECT_EQ(k_iocount(), 0);
}

TEST_F(LocText, FailedOpenLeavesTheHandle)
{
    // The variable's own address serves as a value that no open would produce by chance, so any
    // write to the handle shows.
    void *before = &before;
    h = before;
    EXPECT_EQ(open("MISSING.TXT", 0), -33);
    EXPECT_EQ(h, before);
}

TEST_F(LocText, NoRoomForTheLayer)
{
    put("T.TXT", "line\r\n");
    std::vector<void *> cells;
    void *p;
    // Large blocks first, then small ones to use up the gaps, until not even 16 bytes are left.
    while ((p = k_alloc(1024)) != nullptr)
        cells.push_back(p);
    while ((p = k_alloc(16)) != nullptr)
        cells.push_back(p);
    void *before = &before;
    h = before;
    EXPECT_EQ(open("T.TXT", 0), -10);
    EXPECT_EQ(h, before);
    /* room for the binary file but not for the layer on it */
    SWORD e;
    // Gives back one block at a time, the latest first, until the open gets further than before.
    // The error stays -10, but the handle changes from the marker to null once the binary file
    // opens and the layer on it finds no room.
    do {
        k_free(cells.back());
        cells.pop_back();
        e = open("T.TXT", 0);
    } while (e == -10 && h == before);
    EXPECT_EQ(e, -10);
    EXPECT_EQ(h, nullptr);
    /* the binary file was closed and freed again */
    p = k_alloc(16);
    EXPECT_NE(p, nullptr);
    k_free(p);
    for (void *c : cells)
        k_free(c);
    ASSERT_EQ(open("T.TXT", 0), 0);
    EXPECT_EQ(rec(), "line");
    EXPECT_EQ(k_close(h), 0);
}

} // namespace
