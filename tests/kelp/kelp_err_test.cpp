/*
 * Checks the texts for error codes, the reports printed for failed steps and panics, and the order
 * in which exit handlers run when a process ends. Text lookups run directly in the test process,
 * while whatever prints or ends the process runs in a child whose output and exit code are
 * compared. The handlers each write a mark to standard output, so the order of the marks is the
 * order of the calls. Handlers are linked through the shared records recA, recB and recC, which
 * the children register and the parent never does.
 */
#include <gtest/gtest.h>
#include <string>
#include "childrun.h"
#include "kelp.h"
#include "dos.h"

namespace {

// The buffer is filled with nonzero bytes first, so the returned string is right only if k_errs
// writes its own terminator.
std::string errs(SINT code)
{
    TEXT buf[128];
    std::fill(buf, buf + sizeof buf, (TEXT)0xA5);
    k_errs(buf, code);
    return buf;
}

// Takes the hex digits already padded, two for the facility and three for the function, so the
// tests state the expected width themselves.
std::string panicLine(const char *facility, const char *function)
{
    return std::string("\r\n*** PANIC *** FACILITY=") + facility + "H FUNCTION=" + function + "H\r\n";
}

/* Exit handlers that leave a trace on standard output. */
K_EXIT recA, recB, recC;
void handlerA() { writeStdout("A", 1); }
void handlerB() { writeStdout("B", 1); }
void handlerC() { writeStdout("C", 1); }
// Registers a further handler while the exit list is already being run.
void handlerAddsC() { writeStdout("+", 1); k_onexit(&recC, handlerC); }
// Starts a second exit from inside the first one, with a code that differs from the first.
void handlerExits() { writeStdout("X", 1); k_exit(9); }
// Does nothing; it serves to fill up the host's own exit list.
void hostCallback() {}

} // namespace

TEST(ErrorTexts, EveryCodeWithAText)
{
    /* the table of codes and texts, written out here on its own */
    static const char *general[] = {
        "General failure", "Invalid arguments", nullptr, "Service not supported",
        "Underflow", "Overflow", "Argument out of range", "Divide by zero", "In use",
        "No system memory left", "Segment table full", "Semaphore table full",
        "Maximum number of processes reached", "Resource already open",
        "Resource not open", "Invalid program file", "No message receiver",
        "Device table full", "Filing system not found", "Failed to start",
        "Font Not Loaded", "Too Wide", "Too Many Items"};
    static const char *files[] = {
        "File already exists", "File does not exist", "Write to file failed",
        "Read from file failed", "Read past end of file", "Disk full",
        "Invalid file name", "Access to file denied", "Resource locked",
        "Device does not exist", "Directory does not exist", "Record too large",
        "Read only file", "Invalid I/O operation requested", "I/O operation pending",
        "Corrupt disk", "I/O cancelled", "Task has exceeded memory quota",
        "Disconnected", "Connected", "Too many retries", "Line failure",
        "Inactivity timeout", "Incorrect parity", "Character received in error (frame)",
        "Character received in error (overrun)", "Cannot connect to remote modem",
        "Remote modem is busy", "No answer from remote modem",
        "Phone number is black listed", "Not ready", "Unrecognised disk in drive",
        "Root directory full", "Disk is write protected", "Media is corrupt",
        "User aborted operation", "Erase pack failure", "Invalid file"};
    for (int i = 0; i < 23; i++)
        if (general[i]) {
            EXPECT_EQ(errs((SINT)(-1 - i)), general[i]);
        }
    // The second group starts at -32, so i = 4 gives -36, the end of file code, and the last
    // entry, i = 37, gives -69.
    for (int i = 0; i < 38; i++)
        EXPECT_EQ(errs((SINT)(-32 - i)), files[i]);
    EXPECT_EQ(errs(K_ERR_EOF), "Read past end of file");
    EXPECT_EQ(errs(K_ERR_FILE), "Invalid file");
}

TEST(ErrorTexts, OperatingSystemErrorShowsTheHostNumber)
{
    // The host number is shown in upper case hex without leading zeros, up to the full 32 bits.
    struct { ULONG os; const char *want; } cases[] = {
        {0, "operating system error [0]"}, {5, "operating system error [5]"},
        {0x1F, "operating system error [1F]"},
        {0xDEADBEEF, "operating system error [DEADBEEF]"},
    };
    for (auto &c : cases) {
        K_OSERR = c.os;
        EXPECT_EQ(errs(-3), c.want);
    }
    // K_OSERR is shared by the whole test process, so it is put back to zero for the tests that
    // follow.
    K_OSERR = 0;
}

TEST(ErrorTexts, CodesWithoutATextAreUnknown)
{
    // Codes -24 to -31 lie in the gap between the two groups and -70 is just past the second. The
    // number is shown in signed decimal, down to the 16-bit minimum.
    struct { SINT code; const char *want; } cases[] = {
        {-24, "unknown error [-24]"}, {-31, "unknown error [-31]"},
        {-70, "unknown error [-70]"}, {5, "unknown error [5]"},
        {0, "unknown error [0]"}, {32767, "unknown error [32767]"},
        {-32768, "unknown error [-32768]"},
    };
    for (auto &c : cases)
        EXPECT_EQ(errs(c.code), c.want);
}

TEST(Reports, UerrorPrintsTheFailedStepAndReturns)
{
    // Code 0 leaves out the dash and the error text, and a null step name prints as an empty one.
    struct { const char *what; SINT code; std::string out; } cases[] = {
        {"Opening .WAV file", 0, "\r\nOpening .WAV file failed\r\n"},
        {"Reading .WAV file", -36, "\r\nReading .WAV file failed - Read past end of file\r\n"},
        {"Step", -24, "\r\nStep failed - unknown error [-24]\r\n"},
        {nullptr, -1, "\r\n failed - General failure\r\n"},
    };
    for (auto &c : cases) {
        // Exit code 4 can only appear if uerror returned to its caller.
        ChildRun r = runChild([&] { uerror(c.what, c.code); _exit(4); });
        EXPECT_EQ(r.out, c.out);
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.code, 4);
    }
    // The host number is set inside the child, so the parent's K_OSERR stays as it was.
    ChildRun r = runChild([] { K_OSERR = 0x2A; uerror("Writing", -3); });
    EXPECT_EQ(r.out, "\r\nWriting failed - operating system error [2A]\r\n");
    /* a step name too long for the line is cut, the line still ends */
    std::string longName(400, 'n');
    r = runChild([&] { uerror(longName.c_str(), -1); });
    // The cut leaves 255 characters, so even the word "failed" is lost, but the CR LF is still
    // added.
    EXPECT_EQ(r.out, "\r\n" + std::string(255, 'n') + "\r\n");
}

TEST(Reports, UpanicReportsAndEndsWithThree)
{
    // The report has the same form as uerror's, followed by a closing line, and the process then
    // ends with code 3.
    ChildRun r = runChild([] { upanic("Opening .WAV file", -33); });
    EXPECT_EQ(r.out, "\r\nOpening .WAV file failed - File does not exist\r\n"
                     "Program terminated abnormally\r\n");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.code, 3);
}

TEST(Panic, PrintsFacilityAndFunction)
{
    // The low ten bits are the function and the six above them the facility. For 0x8428 the low
    // ten bits are 0x028, and 0x8428 >> 10 is 0x21.
    struct { UINT code; const char *fac, *fn; } cases[] = {
        {0x8428, "21", "028"}, {0x8410, "21", "010"}, {0x8001, "20", "001"},
        {0x8040, "20", "040"}, {0xFFFF, "3F", "3FF"}, {0x0000, "00", "000"},
    };
    for (auto &c : cases) {
        ChildRun r = runChild([&] { k_panic(c.code); });
        EXPECT_EQ(r.out, panicLine(c.fac, c.fn));
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.code, 3);
    }
}

TEST(Exit, ExitAndAbortEndWithTheirCodes)
{
    EXPECT_EQ(runChild([] { k_exit(1); }).code, 1);
    EXPECT_EQ(runChild([] { k_exit(0); }).code, 0);
    ChildRun r = runChild([] { k_abort(); });
    EXPECT_EQ(r.code, 3);
    EXPECT_EQ(r.out, "");   /* no handler registered: nothing runs */
}

TEST(Exit, HandlersRunInRegistrationOrder)
{
    // Each way of ending runs both handlers once, oldest first. For k_panic and upanic the report
    // comes before the handlers' marks.
    struct { std::function<void()> end; std::string out; int code; } cases[] = {
        {[] { k_exit(5); }, "AB", 5},
        {[] { k_abort(); }, "AB", 3},
        {[] { k_panic(0x8428); }, panicLine("21", "028") + "AB", 3},
        {[] { upanic("Step", -1); },
         "\r\nStep failed - General failure\r\nProgram terminated abnormally\r\nAB", 3},
    };
    for (auto &c : cases) {
        auto end = c.end;
        ChildRun r = runChild([end] {
            k_onexit(&recA, handlerA);
            k_onexit(&recB, handlerB);
            end();
        });
        EXPECT_EQ(r.out, c.out);
        EXPECT_EQ(r.code, c.code);
    }
}

TEST(Exit, HandlerMayRegisterAnotherDuringShutdown)
{
    // The new record goes to the end of the list still being walked: the first handler prints +
    // and adds C, then B runs, then C.
    ChildRun r = runChild([] {
        k_onexit(&recA, handlerAddsC);
        k_onexit(&recB, handlerB);
        k_exit(2);
    });
    EXPECT_EQ(r.out, "+BC");
    EXPECT_EQ(r.code, 2);
}

TEST(Exit, HandlerEndingTheProcessDoesNotRunTheListAgain)
{
    ChildRun r = runChild([] {
        k_onexit(&recA, handlerA);
        k_onexit(&recB, handlerExits);
        k_onexit(&recC, handlerC);
        k_exit(2);
    });
    EXPECT_EQ(r.out.substr(0, 2), "AX");
    // The search starts after the first A, so any later A means the list was started again.
    // Whether handler C still runs is left open. The exit code is that of the inner call, 9, not
    // 2.
    EXPECT_EQ(r.out.find('A', 1), std::string::npos);
    EXPECT_EQ(r.code, 9);
}

TEST(Exit, HostRefusalPanics)
{
    ChildRun r = runChild([] {
        // Fills the host's exit list until it refuses. The first k_onexit then cannot get its own
        // callback in and panics, so exit code 9 is never reached.
        while (dos_atexit(hostCallback) == 0) {}
        k_onexit(&recA, handlerA);
        _exit(9);
    });
    EXPECT_EQ(r.out, panicLine("20", "040"));
    EXPECT_EQ(r.code, 3);
}

TEST(Exit, HostCallbackIsRegisteredOnce)
{
    ChildRun r = runChild([] {
        // This first registration places the callback with the host while there is still room.
        // Asking the host again for recB would end in the panic of the test above.
        k_onexit(&recA, handlerA);
        while (dos_atexit(hostCallback) == 0) {}
        k_onexit(&recB, handlerB);   /* the host list is full: must not be asked again */
        k_exit(6);
    });
    EXPECT_EQ(r.out, "AB");
    EXPECT_EQ(r.code, 6);
}

TEST(Exit, HandlersRunAtReturnFromTheMainRoutine)
{
    // Runs a whole program instead of a lambda, since the handlers here must be started by the
    // main routine returning, not by a call to k_exit.
    ChildRun r = runProgram(EXIT_KMAIN);
    EXPECT_EQ(r.out, "main;first;second;");
    EXPECT_EQ(r.code, 4);
}
