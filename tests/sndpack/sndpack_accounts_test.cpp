// The converter between two users of one machine: what another user puts
// under the output's name in a directory both may write to (a sticky
// world-writable one, as the system's temporary directory) must never make
// the converter write a file the user did not name. Each run is the user's;
// the other account acts as a separate process.
#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <stdio.h>
#include <string.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "accounts.h"
#include "childrun.h"
#include "sndpack_run.h"
#include "temp_dir.h"

namespace {

using accounts::kOther;
using accounts::kUser;
using sndpack::Bytes;
using sndpack::slurp;

const char kPrecious[] = "the user's own file, which no run names";
const char kDenied[] = "Writing .WVE file failed - Access to file denied\r\n";
const char kRefused[] = "Creating .WVE file failed - Access to file denied\r\n";

// What the converter leaves when it runs out of time: its scratch files.
std::vector<std::string> scratchFiles(const std::string &dir)
{
    std::vector<std::string> out;
    if (DIR *d = opendir(dir.c_str())) {
        while (struct dirent *e = readdir(d))
            if (strncmp(e->d_name, "SNDP", 4) == 0)
                out.push_back(e->d_name);
        closedir(d);
    }
    return out;
}

std::string linkText(const std::string &path)
{
    char t[1024];
    ssize_t k = readlink(path.c_str(), t, sizeof t);
    return k < 0 ? "<no link>" : std::string(t, (size_t)k);
}

// A symbolic link made by the test and given to an account.
void linkAs(const std::string &to, const std::string &at, const accounts::Account &a)
{
    ASSERT_EQ(0, symlink(to.c_str(), at.c_str())) << at;
    ASSERT_EQ(0, lchown(at.c_str(), a.uid, a.gid)) << at;
}

// A tree for both accounts: the user's own directory (home) with its
// file, and a sticky world-writable directory (shared, the test's
// directory owned by root, or by the other account) holding the user's
// input.
class Accounts : public ::testing::Test {
protected:
    TempDir top{"sndpack"};
    std::string home, shared, victim;

    void SetUp() override
    {
        if (!accounts::unavailable().empty())
            GTEST_SKIP() << accounts::unavailable();
        ASSERT_FALSE(top.path.empty());
        ASSERT_EQ(0, chmod(top.path.c_str(), 0755));
        home = top.at("HOME");
        shared = top.at("SHARED");
        victim = home + "/VICTIM.WVE";
        top.mkdir("HOME");
        top.mkdir("SHARED");
        ASSERT_TRUE(accounts::give(home, kUser, 0755));
        ASSERT_TRUE(accounts::give(shared, {0, 0}, 01777));
        top.put("HOME/VICTIM.WVE", kPrecious);
        ASSERT_TRUE(accounts::give(victim, kUser, 0644));
    }

    // The user's input in the shared directory: seconds of 44100 Hz
    // 16-bit mono.
    void input(unsigned seconds)
    {
        sndpack::Wav w;
        w.rate = 44100;
        w.bits = 16;
        w.data.resize((size_t)seconds * 44100 * 2);
        for (size_t i = 0; i < w.data.size(); i++)
            w.data[i] = (uint8_t)((i * 37) >> 3);
        sndpack::writeBytes(shared + "/IN.WAV", w.bytes());
        ASSERT_TRUE(accounts::give(shared + "/IN.WAV", kUser, 0644));
    }

    // sndpack run by the user in the shared directory.
    ChildRun convert(const std::vector<std::string> &args)
    {
        return sndpack::run(sndpack::program(), args, shared, [] { accounts::become(kUser); });
    }

    void expectVictimWhole()
    {
        EXPECT_EQ(kPrecious, slurp(victim));
        struct stat st;
        ASSERT_EQ(0, lstat(victim.c_str(), &st));
        EXPECT_TRUE(S_ISREG(st.st_mode));
        EXPECT_EQ(kUser.uid, st.st_uid);
    }
};

/* The other account puts a file of its own under the output's name, so
   that the check before converting finds a plain file; when the scratch
   file appears it renames its link to the user's file over that decoy.
   The run must then either replace the decoy's name (the swap came after
   the final step) or fail with nothing changed: never write through the
   link. */
TEST_F(Accounts, DecoyThenSwapNeverWritesThroughTheLink)
{
    input(180);
    const std::string out = shared + "/R.WVE";
    int refused = 0;
    Bytes want;
    for (int round = 0; round < 20; round++) {
        SCOPED_TRACE("round " + std::to_string(round));
        unlink(out.c_str());
        int ready[2];
        ASSERT_EQ(0, pipe(ready));
        Child other([&] {
            close(ready[0]);
            accounts::become(kOther);
            // (writable by all, so the check finds a file it may replace)
            int fd = open(out.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0666);
            if (fd < 0 || fchmod(fd, 0666) != 0 || write(fd, "a decoy", 7) != 7 || close(fd) != 0)
                _exit(2);
            int in = inotify_init1(IN_CLOEXEC);
            if (in < 0 || inotify_add_watch(in, shared.c_str(), IN_CREATE) < 0)
                _exit(3);
            if (write(ready[1], "", 1) != 1)
                _exit(4);
            char buf[4096] __attribute__((aligned(__alignof__(struct inotify_event))));
            struct pollfd p = {in, POLLIN, 0};
            while (poll(&p, 1, 5000) == 1) {
                ssize_t n = read(in, buf, sizeof buf);
                for (ssize_t at = 0; at < n;) {
                    const struct inotify_event *e = (const struct inotify_event *)(buf + at);
                    at += (ssize_t)(sizeof *e + e->len);
                    std::string name = e->len ? e->name : "";
                    if (name.size() == 12 && name.compare(0, 4, "SNDP") == 0 &&
                        name.compare(8, 4, ".$$$") == 0) {
                        std::string mine = shared + "/L.LNK";
                        if (symlink(victim.c_str(), mine.c_str()) != 0 ||
                            rename(mine.c_str(), out.c_str()) != 0)
                            _exit(5);
                        _exit(0);
                    }
                }
            }
            _exit(6);
        });
        close(ready[1]);
        char c;
        ASSERT_EQ(1, read(ready[0], &c, 1));
        close(ready[0]);
        ChildRun r = convert({"-OR", "IN", "-B"});
        ChildRun o = other.wait();
        EXPECT_EQ(0, o.code) << "the other account's swap";
        expectVictimWhole();
        EXPECT_EQ(std::vector<std::string>{}, scratchFiles(shared));
        struct stat st;
        ASSERT_EQ(0, lstat(out.c_str(), &st));
        if (r.code == 0) {
            // the decoy's name replaced, before the swap (which then
            // cannot rename over the user's file)
            EXPECT_TRUE(S_ISREG(st.st_mode));
            Bytes got = sndpack::readBytes(out);
            if (want.empty())
                want = got;
            EXPECT_EQ(want, got);
        } else {
            refused++;
            EXPECT_EQ(3, r.code) << r.err;
            EXPECT_NE(std::string::npos, r.out.find(kDenied)) << r.out;
            // the other account's link, or its decoy where the kernel
            // refused the rename over another user's file before the swap
            if (linkText(out) != victim) {
                EXPECT_EQ("a decoy", slurp(out));
            }
        }
        unlink(out.c_str());
    }
    // The swap lands while the long input is converted.
    EXPECT_GT(refused, 0);
}

/* Links put under the name before the run: followed only where another
   user could not have put them there to mislead the run, by the kernel's
   rule for protected links whatever its setting. */
TEST_F(Accounts, LinksPlantedInAdvance)
{
    input(1);
    const std::string out = shared + "/R.WVE";
    const std::string mine = home + "/MINE.WVE";
    top.put("HOME/MINE.WVE", "the user's older output");
    ASSERT_TRUE(accounts::give(mine, kUser, 0644));
    struct Case {
        const char *what;
        std::function<void()> plant;
        bool followed;
        std::string target;
    };
    const Case cases[] = {
        {"another user's link in a sticky directory", [&] { linkAs(victim, out, kOther); }, false,
         victim},
        {"the user's own link there", [&] { linkAs(mine, out, kUser); }, true, mine},
        {"a link of the directory's owner",
         [&] {
             ASSERT_TRUE(accounts::give(shared, kOther, 01777));
             linkAs(mine, out, kOther);
         },
         true, mine},
        {"the user's link to another user's link in a sticky directory",
         [&] {
             linkAs(victim, shared + "/HOP.WVE", kOther);
             linkAs(shared + "/HOP.WVE", out, kUser);
         },
         false, victim},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(accounts::give(shared, {0, 0}, 01777));
        unlink(out.c_str());
        unlink((shared + "/HOP.WVE").c_str());
        top.put("HOME/MINE.WVE", "the user's older output");
        c.plant();
        const std::string before = linkText(out);
        ChildRun r = convert({"-OR", "IN", "-B"});
        EXPECT_EQ(before, linkText(out)) << "the link stays as it was";
        EXPECT_EQ(std::vector<std::string>{}, scratchFiles(shared));
        if (c.followed) {
            EXPECT_EQ(0, r.code) << r.out;
            EXPECT_EQ(32u + 8192u, slurp(c.target).size());
        } else {
            EXPECT_EQ(3, r.code);
            EXPECT_NE(std::string::npos, r.out.find(kRefused)) << r.out;
            EXPECT_EQ("the user's older output", slurp(mine));
        }
        expectVictimWhole();
    }

    // Another user's plain file there, writable by all: the kernel
    // refuses the rename over it, reported as it always was.
    ASSERT_TRUE(accounts::give(shared, {0, 0}, 01777));
    unlink(out.c_str());
    top.put("SHARED/R.WVE", "another user's file");
    ASSERT_TRUE(accounts::give(out, kOther, 0666));
    ChildRun r = convert({"-OR", "IN", "-B"});
    EXPECT_EQ(3, r.code);
    EXPECT_NE(std::string::npos, r.out.find(kDenied)) << r.out;
    EXPECT_EQ("another user's file", slurp(out));
    EXPECT_EQ(std::vector<std::string>{}, scratchFiles(shared));
}

}  // namespace
