/*
 * Runs the console write and read routines in child processes and compares the exact bytes they
 * leave on standard output and standard error, and in places the exit code. A lambda makes the
 * calls inside the child; keyboard or file input, where a test needs it, is the second argument of
 * runChild. Refused or shortened host calls are set up with the dos_test functions in the same
 * lambda, ahead of the routine they affect. The long outputs pin where text is cut: 257 characters
 * for k_printf and 258 for the others, not counting the line end.
 */
#include <gtest/gtest.h>
#include <string>
#include "childrun.h"
#include "dos_test.h"
#include "kelp.h"

namespace {
const std::string CRLF = "\r\n";
std::string many(size_t n, char c = 'a') { return std::string(n, c); }
}

TEST(ConsoleWrite, RawWritesGoToTheirHandles)
{
    ChildRun r = runChild([] {
        // The NUL inside the four bytes shows that the count, not a terminator, sets the length. A
        // wrong return value shows up in the parent only as exit code 9.
        if (writeStdout("out", 3) != 3 || writeStderr("er\0r", 4) != 4)
            _exit(9);
    });
    EXPECT_EQ(r.out, "out");
    EXPECT_EQ(r.err, std::string("er\0r", 4));
    EXPECT_EQ(r.code, 0);
}

TEST(ConsoleWrite, PutsAndPutch)
{
    EXPECT_EQ(runChild([] { k_puts(""); }).out, CRLF);
    EXPECT_EQ(runChild([] { k_puts("line"); }).out, "line" + CRLF);
    EXPECT_EQ(runChild([] { k_puts(many(300).c_str()); }).out, many(258) + CRLF);
    // Just the low byte is written, so 0x141 comes out as 0x41, the letter A, and a zero is
    // written like any other byte.
    EXPECT_EQ(runChild([] { k_putch(0x141); k_putch(0); }).out, std::string("A\0", 2));
}

TEST(ConsoleWrite, PrintWritesTheBytesAsTheyAre)
{
    // %w puts the low byte first, so 0x0D0A gives LF then CR. A zero from %c does not end the text
    // here. Two strings of 200 are cut to 200 + 58 = 258.
    struct { std::function<void()> fn; std::string out, err; } cases[] = {
        {[] { k_print(""); }, "", ""},
        {[] { k_print("%d-%s", 3, "x"); }, "3-x", ""},
        {[] { k_print("a%cb%w", 0, 0x0D0A); }, std::string("a\0b\n\r", 5), ""},
        {[] { k_print("%300s", "x"); }, many(258, ' '), ""},
        {[] { k_print("%s%s", many(200).c_str(), many(200).c_str()); }, many(258), ""},
        {[] { k_eprint("e%d", 1); }, "", "e1"},
        {[] { k_eprint("%-x9999s", "y"); }, "", "y" + many(257, 'x')},
    };
    for (auto &c : cases) {
        ChildRun r = runChild(c.fn);
        EXPECT_EQ(r.out, c.out);
        EXPECT_EQ(r.err, c.err);
    }
}

TEST(ConsoleWrite, PrintfEndsTheLineOnStandardOutput)
{
    // Unlike k_print, this routine stops at a zero byte: "ab%cde" with 0 leaves "ab", and %m with
    // 0x0041 yields its zero high byte first and so an empty line. A field of exactly 257 still
    // fits whole.
    struct { std::function<void()> fn; std::string out; } cases[] = {
        {[] { k_printf("Line %d", 5); }, "Line 5" + CRLF},
        {[] { k_printf(""); }, CRLF},
        {[] { k_printf("ab%cde", 0); }, "ab" + CRLF},
        {[] { k_printf("%m", 0x0041); }, CRLF},
        {[] { k_printf("%s", many(1000).c_str()); }, many(257) + CRLF},
        {[] { k_printf("%-.300d", 1); }, "1" + many(256, '.') + CRLF},
        {[] { k_printf("%257s", "z"); }, many(256, ' ') + "z" + CRLF},
    };
    for (auto &c : cases) {
        ChildRun r = runChild(c.fn);
        EXPECT_EQ(r.out, c.out);
        EXPECT_EQ(r.err, "");
    }
}

TEST(ConsoleWrite, EprintfEndsTheLineOnStandardErrorInOneWrite)
{
    ChildRun r = runChild([] { k_eprintf("Bad file format [%d]", -7); });
    EXPECT_EQ(r.err, "Bad file format [-7]" + CRLF);
    EXPECT_EQ(r.out, "");

    /* one write: a write cut short by the host loses the CR LF too */
    r = runChild([] { dos_test_short(DOS_FN_WRITE, 3); k_eprintf("Bad file format [%d]", -7); });
    EXPECT_EQ(r.err, "Bad");

    r = runChild([] { k_eprintf("%s", many(400).c_str()); });
    EXPECT_EQ(r.err, many(258) + CRLF);
    r = runChild([] { k_eprintf("a%cb", 0); });
    EXPECT_EQ(r.err, std::string("a\0b\r\n", 5));
}

TEST(ConsoleWrite, PrintfIsOneWrite)
{
    // Were the CR LF sent by a write of its own, it would still appear after the four bytes let
    // through.
    ChildRun r = runChild([] { dos_test_short(DOS_FN_WRITE, 4); k_printf("Converting"); });
    EXPECT_EQ(r.out, "Conv");
}

TEST(ConsoleRead, GetsReadsOneLinePerHostRead)
{
    // Each call pairs the expected return value with the text. A read takes up to 256 bytes and
    // drops only a complete CR LF at its end: 254 characters plus CR LF fit, while 255 leave the
    // CR in the first read and the LF for the second.
    struct { std::string input; std::vector<std::pair<int, std::string>> calls; } cases[] = {
        {"abc\r\n", {{0, "abc"}, {1, ""}}},
        {"last", {{0, "last"}, {1, ""}}},
        {"\r\n", {{0, ""}, {1, ""}}},
        {"ab\n", {{0, "ab\n"}}},
        {"ab\r", {{0, "ab\r"}}},
        {"", {{1, ""}, {1, ""}}},
        {many(300) + CRLF, {{0, many(256)}, {0, many(44)}, {1, ""}}},
        {many(255) + CRLF, {{0, many(255) + "\r"}, {0, "\n"}}},
        {many(254) + CRLF, {{0, many(254)}, {1, ""}}},
    };
    for (auto &c : cases) {
        auto calls = c.calls;
        ChildRun r = runChild([calls] {
            for (size_t i = 0; i < calls.size(); i++) {
                TEXT buf[257 + 1];
                // The longest text is 256 characters plus a terminator, so index 257 must keep
                // this marker.
                buf[257] = (TEXT)0xA5;
                SINT got = k_gets(buf);
                k_print("%d[", got);
                writeStdout(buf, (UINT)k_slen(buf));
                k_print("]");
                if (buf[257] != (TEXT)0xA5)
                    k_print("OVERRUN");
            }
        }, c.input);
        std::string want;
        for (auto &call : c.calls)
            want += std::to_string(call.first) + "[" + call.second + "]";
        EXPECT_EQ(r.out, want) << c.input.size();
    }
}

TEST(ConsoleRead, GetsPanicsWhenTheHostReadFails)
{
    ChildRun r = runChild([] {
        TEXT buf[257];
        dos_test_fail(DOS_FN_READ, 5);
        k_gets(buf);
        _exit(9);
    }, "abc\r\n");
    EXPECT_EQ(r.out, "\r\n*** PANIC *** FACILITY=20H FUNCTION=005H\r\n");
    EXPECT_EQ(r.code, 3);
}

TEST(ConsoleRead, GetchGivesEachByte)
{
    ChildRun r = runChild([] {
        for (int i = 0; i < 4; i++)
            k_print("%d,", k_getch());
        dos_test_fail(DOS_FN_KEYIN, 1);
        k_print("%d", k_getch());
    }, std::string("A\0\xE9", 3));
    EXPECT_EQ(r.out, "65,0,233,13,-1");     /* then the host's CR at the end, then a refusal */
}

TEST(ConsoleRead, GetlEditsOneLine)
{
    // Characters past max are neither stored nor echoed, and a backspace on an empty line echoes
    // nothing. In the last case c is dropped, the backspace removes b, and d takes its place.
    struct { SINT max; std::string keys; SINT len; std::string text, echo; } cases[] = {
        {3, "abcd\r", 3, "abc", "abc"},
        {3, "a\b\bb\r", 1, "b", "a\b \bb"},
        {10, "\tx\x1b\b\r", 0, "", "x\b \b"},
        {10, std::string("\0H\r", 3), 1, "H", "H"},
        {10, "\x82\xB0 !\r", 3, "\x82 !", "\x82 !"},
        {10, "ab", 2, "ab", "ab"},            /* end of input ends the line */
        {0, "ab\r", 0, "", ""},
        {-5, "ab\r", 0, "", ""},
        {2, "abc\bd\r", 2, "ad", "ab\b \bd"},
    };
    for (auto &c : cases) {
        auto cs = c;
        ChildRun r = runChild([cs] {
            TEXT buf[16];
            std::fill(buf, buf + sizeof buf, (TEXT)0xA5);
            SINT n = k_getl("> ", buf, cs.max);
            writeStderr(buf, (UINT)n + 1);
            // Text and terminator may fill indexes 0 to max, so the byte at max + 1 must be
            // untouched. With 16 bytes in buf, a case may use a max of 14 at most.
            if (buf[(cs.max > 0 ? cs.max : 0) + 1] != (TEXT)0xA5)
                _exit(9);
            // The length travels as the exit code, so a case of length 9 could not be told from an
            // overrun.
            _exit(n);
        }, c.keys);
        EXPECT_EQ(r.code, c.len) << c.keys;
        EXPECT_EQ(r.err, c.text + std::string(1, '\0')) << c.keys;
        EXPECT_EQ(r.out, "> " + c.echo + CRLF) << c.keys;
    }
}

TEST(ConsoleWrite, HugeFieldsAreCutAtEachBuffer)
{
    /* wide fields and many directives: each call stays within its own
       buffer (the sanitizer build checks the stack) and cuts the text */
    ChildRun r = runChild([] {
        k_print("%-x32767d%32767s", 1, "s");
        k_printf("%32767W%-x40000d", (ULONG)0, 2);
        k_eprint("%=y32767f%s", "never");
        k_eprintf("%99999s%s", "a", "b");
    });
    EXPECT_EQ(r.out, "1" + many(257, 'x') + many(257, ' ') + CRLF);
    EXPECT_EQ(r.err, many(258, 'y') + many(258, ' ') + CRLF);
}
