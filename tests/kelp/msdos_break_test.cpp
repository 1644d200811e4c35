// Interruptions and the scratch file of a run: k_catch, k_break and
// k_scratch on the host's signals and its process exit.
#include "childrun.h"
#include "dos.h"
#include "dos_sig.h"
#include "kelp.h"
#include "loc_tmpdir.h"

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

namespace {

std::string scratchHost;   // the scratch file's host name, for the handler

// A library exit handler: whether the scratch file is still there when
// the library's handlers (the device shutdown among them) run.
void reportScratch()
{
    struct stat st;
    const char *s = stat(scratchHost.c_str(), &st) == 0 ? "there" : "gone";
    (void)!write(1, s, strlen(s));
}

class Break : public LocDir {
protected:
    // In the child: creates SCRATCH.$$$ as the converter does and names
    // it for removal; the library's exit handler reports on it.
    void makeScratch(bool name = true)
    {
        static K_EXIT rec;
        void *h;
        std::string n = at("SCRATCH.$$$");
        scratchHost = host + "/SCRATCH.$$$";
        if (k_open(&h, (TEXT *)n.c_str(), K_OPEN_NEW | K_ACC_UPDATE) != 0)
            _exit(100);
        if (name && k_scratch((const TEXT *)n.c_str()) != 0)
            _exit(101);
        k_onexit(&rec, reportScratch);
    }
};

TEST_F(Break, ScratchFileGoesHoweverTheProcessEnds)
{
    // Removed before the library's exit handlers run: after them LOC::
    // is gone.
    struct Case {
        const char *what;
        void (*end)();
        int code;
    };
    const Case cases[] = {
        {"k_exit", [] { k_exit(1); }, 1},
        {"upanic", [] { upanic("Writing .WVE file", -37); }, 3},
        {"k_panic", [] { k_panic(0x8428); }, 3},
        {"the process exit", [] { dos_exit(0); }, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ChildRun r = runChild([&] {
            makeScratch();
            c.end();
        });
        EXPECT_EQ(c.code, r.code);
        EXPECT_NE(std::string::npos, r.out.find("gone")) << r.out;
        EXPECT_FALSE(exists("SCRATCH.$$$"));
    }
}

TEST_F(Break, GivenUpScratchFileStays)
{
    ChildRun r = runChild([&] {
        makeScratch();
        k_scratch(nullptr);
        k_exit(3);
    });
    EXPECT_EQ(3, r.code);
    EXPECT_EQ("there", r.out);
    EXPECT_TRUE(exists("SCRATCH.$$$"));
}

TEST_F(Break, ScratchFileOfAClosedHandleGoesFromItsOwnDirectory)
{
    // The scratch file's directory, held through its handle, is held on
    // once the handle is closed: with that directory moved away and
    // another made under its name, the exit removes the file from where
    // it is and touches nothing in the new one.
    TempDir::mkdir("SUB");
    ChildRun r = runChild([&] {
        void *h;
        std::string n = at("SUB\\SCRATCH.$$$");
        if (k_open(&h, (TEXT *)n.c_str(), K_OPEN_NEW | K_ACC_UPDATE) != 0)
            _exit(100);
        if (k_scratch((const TEXT *)n.c_str()) != 0 || k_close(h) != 0)
            _exit(101);
        if (rename((host + "/SUB").c_str(), (host + "/OLD").c_str()) != 0 ||
            ::mkdir((host + "/SUB").c_str(), 0755) != 0)
            _exit(102);
        put("SUB/SCRATCH.$$$", "another's");
        k_exit(0);
    });
    EXPECT_EQ(0, r.code);
    EXPECT_FALSE(exists("OLD/SCRATCH.$$$"));
    EXPECT_EQ("another's", get("SUB/SCRATCH.$$$"));
}

TEST_F(Break, InterruptionBeforeCatchEndsAtOnce)
{
    ChildRun r = runChild([&] {
        dos_sig_start();
        makeScratch(false);
        raise(SIGTERM);
        (void)!write(1, "on", 2);
    });
    EXPECT_EQ(128 + SIGTERM, r.code);
    EXPECT_EQ("", r.out);
}

TEST_F(Break, CaughtInterruptionIsNotedAndEndsTheProcessAtItsExit)
{
    // Noted, not acted on: the program goes on to its own safe point;
    // its exit removes the scratch file and then ends by the signal.
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(sig);
        ChildRun r = runChild([&] {
            dos_sig_start();
            makeScratch();
            k_catch();
            if (k_break())
                _exit(102);
            raise(sig);
            raise(SIGINT);   // a second one changes nothing
            if (k_break() && dos_sig_noted() == sig)
                (void)!write(1, "noted ", 6);
            k_abort();
        });
        EXPECT_EQ(128 + sig, r.code);
        EXPECT_EQ("noted gone", r.out);
        EXPECT_FALSE(exists("SCRATCH.$$$"));
    }
}

TEST_F(Break, IgnoredAtStartStaysIgnoredAndFileSizeSignalIsIgnored)
{
    ChildRun r = runChild([&] {
        signal(SIGHUP, SIG_IGN);
        dos_sig_start();
        raise(SIGHUP);
        raise(SIGXFSZ);
        (void)!write(1, "on", 2);
        dos_exit(0);
    });
    EXPECT_EQ(0, r.code);
    EXPECT_EQ("on", r.out);
}

}  // namespace
