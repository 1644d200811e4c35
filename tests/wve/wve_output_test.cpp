// What wve does with the name of an output: read-only files, links that
// lead two inputs to one file, damaged files given to set, and links
// under an output's name in a directory that another user may write, by
// two real accounts (as root only), the swap of a decoy for a link while
// a conversion runs among them.
#include <poll.h>
#include <sys/inotify.h>
#include <sys/wait.h>

#include <algorithm>
#include <csignal>

#include "accounts.h"
#include "wve_tool_run.h"

using namespace wvetest;

namespace {

Bytes shortWav() { return wavFile(22050, 16, sine16(22050, 440, 0.5, 2205)); }

// Whether a scratch file of wve's is anywhere beneath dir.
bool scratchLeft(const std::string &dir)
{
    for (auto &e : std::filesystem::recursive_directory_iterator(dir))
        if (e.path().filename().string().find(".wve-partial-") != std::string::npos)
            return true;
    return false;
}

std::string linkText(const std::string &path)
{
    char b[4096];
    ssize_t n = readlink(path.c_str(), b, sizeof b);
    return n < 0 ? "" : std::string(b, (size_t)n);
}

bool isLink(const std::string &path)
{
    struct stat st;
    return lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

struct ReadOnlyCase {
    const char *name;
    std::vector<std::string> args;   // without --force
    const char *output;              // the read-only file
    int forcedCode;
};

void PrintTo(const ReadOnlyCase &c, std::ostream *os) { *os << c.name; }

class ReadOnly : public ::testing::TestWithParam<ReadOnlyCase> {};

// A read-only output is refused as cp refuses it, the file and its
// directory as they were; --force replaces it, keeping its mode. For
// root, whose writes the kernel never refuses, the owner's write bit
// decides, so the case holds as root and as any other user.
TEST_P(ReadOnly, RefusedUnlessForced)
{
    const ReadOnlyCase c = GetParam();
    TempDir dir;
    sndpack::writeBytes(dir.at("a.wav"), shortWav());
    ASSERT_EQ(wveRun({"convert", "-q", "a.wav"}, dir.path).code, 0);
    ASSERT_EQ(wveRun({"convert", "-q", "a.wav", "-o", "b.WVE"}, dir.path).code, 0);
    // set needs a .WVE file, which it changes; the others replace any file.
    const bool set = c.args[0] == "set";
    const std::string old = set ? sndpack::slurp(dir.at(c.output)) : "old";
    if (!set)
        sndpack::writeBytes(dir.at(c.output), Bytes(old.begin(), old.end()));
    ASSERT_EQ(chmod(dir.at(c.output).c_str(), 0444), 0);

    Result r = wveRun(c.args, dir.path);
    EXPECT_EQ(r.code, 2) << r.err;
    EXPECT_NE(r.err.find(std::string(c.output) + " is read-only, left alone"), std::string::npos) << r.err;
    EXPECT_EQ(sndpack::slurp(dir.at(c.output)), old);
    EXPECT_FALSE(scratchLeft(dir.path));

    std::vector<std::string> forced = c.args;
    forced.insert(forced.begin() + 1, "--force");
    r = wveRun(forced, dir.path);
    EXPECT_EQ(r.code, c.forcedCode) << r.err;
    EXPECT_NE(sndpack::slurp(dir.at(c.output)), old);
    struct stat st;
    ASSERT_EQ(stat(dir.at(c.output).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0444u);
    EXPECT_FALSE(scratchLeft(dir.path));
}

INSTANTIATE_TEST_SUITE_P(Commands, ReadOnly, ::testing::Values(
    ReadOnlyCase{"Convert", {"convert", "-q", "a.wav"}, "a.WVE", 0},
    ReadOnlyCase{"ConvertNamed", {"convert", "-q", "a.wav", "-o", "c.WVE"}, "c.WVE", 0},
    ReadOnlyCase{"ConvertDir", {"convert", "-q", "-d", ".", "a.wav"}, "a.WVE", 0},
    ReadOnlyCase{"Set", {"set", "-q", "-r", "3", "a.WVE"}, "a.WVE", 0},
    ReadOnlyCase{"Decode", {"decode", "-q", "b.WVE", "-o", "out.wav"}, "out.wav", 0},
    // The page is made whatever the verdict; 0.1 s of sound fails no limit.
    ReadOnlyCase{"Report", {"report", "-o", "page.html", "b.WVE"}, "page.html", 0}));

struct LinkCollision {
    const char *name;
    std::vector<std::pair<std::string, std::string>> links;   // name, target
    std::vector<std::string> files;                          // made before the run
    std::vector<std::string> args;
    int firstCode;   // the first input's fate: 0 converted, 2 refused on its own
};

void PrintTo(const LinkCollision &c, std::ostream *os) { *os << c.name; }

class LinkedOutputs : public ::testing::TestWithParam<LinkCollision> {};

// Two outputs that reach one file through a link are one output: the
// second input is refused before anything is made, with both inputs
// named, and the file holds the first input's sound or nothing new.
TEST_P(LinkedOutputs, SecondInputIsRefused)
{
    const LinkCollision c = GetParam();
    TempDir dir;
    mkdir(dir.at("out").c_str(), 0755);
    mkdir(dir.at("other").c_str(), 0755);
    sndpack::writeBytes(dir.at("a.wav"), shortWav());
    sndpack::writeBytes(dir.at("b.wav"), wavFile(8000, 16, Bytes(1600, 0)));
    for (auto &f : c.files)
        sndpack::writeBytes(dir.at(f), Bytes{'o', 'l', 'd'});
    for (auto &l : c.links)
        ASSERT_EQ(symlink(l.second.c_str(), dir.at(l.first).c_str()), 0);
    std::vector<std::string> args = {"convert", "-q", "-j", "1"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    Result r = wveRun(args, dir.path);
    EXPECT_EQ(r.code, 2);
    EXPECT_NE(r.err.find("wve: b.wav: its output "), std::string::npos) << r.err;
    EXPECT_NE(r.err.find(" is the output of a.wav too"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("wve: a.wav:") == std::string::npos, c.firstCode == 0) << r.err;
    for (auto &l : c.links)
        EXPECT_EQ(linkText(dir.at(l.first)), l.second);
    EXPECT_FALSE(scratchLeft(dir.path));
}

INSTANTIATE_TEST_SUITE_P(Batches, LinkedOutputs, ::testing::Values(
    // The link's target does not exist yet: the names meet where the
    // link leads, and the first is refused as a link to nothing.
    LinkCollision{"LinkToTheOtherOutput", {{"out/a.WVE", "b.WVE"}}, {}, {"-d", "out", "a.wav", "b.wav"}, 2},
    LinkCollision{"LinkToAnExistingOutput", {{"out/a.WVE", "b.WVE"}}, {"out/b.WVE"},
                  {"-d", "out", "a.wav", "b.wav"}, 0},
    LinkCollision{"LinkInCapitals", {{"out/a.WVE", "B.WVE"}}, {}, {"-d", "out", "a.wav", "b.wav"}, 2},
    LinkCollision{"TwoLinksToOneFileElsewhere", {{"out/a.WVE", "../other/x.WVE"}, {"out/b.WVE", "../other/x.WVE"}},
                  {"other/x.WVE"}, {"-d", "out", "a.wav", "b.wav"}, 0},
    LinkCollision{"ChainOfLinks", {{"out/a.WVE", "../other/l"}, {"other/l", "../out/b.WVE"}}, {},
                  {"-d", "out", "a.wav", "b.wav"}, 2}));

// The first input's output through a link to a file that exists is that
// file, as for any link, while the second input is refused.
TEST(LinkedOutputs, FirstWritesThroughTheLink)
{
    TempDir dir;
    mkdir(dir.at("out").c_str(), 0755);
    sndpack::writeBytes(dir.at("a.wav"), shortWav());
    sndpack::writeBytes(dir.at("b.wav"), wavFile(8000, 16, Bytes(1600, 0)));
    ASSERT_EQ(wveRun({"convert", "-q", "a.wav", "-o", "alone.WVE"}, dir.path).code, 0);
    sndpack::writeBytes(dir.at("out/b.WVE"), Bytes{'o', 'l', 'd'});
    ASSERT_EQ(symlink("b.WVE", dir.at("out/a.WVE").c_str()), 0);
    Result r = wveRun({"convert", "-q", "-d", "out", "a.wav", "b.wav"}, dir.path);
    EXPECT_EQ(r.code, 2);
    EXPECT_EQ(r.err, "wve: b.wav: its output out/b.WVE is the output of a.wav too; not done\n");
    EXPECT_EQ(sndpack::slurp(dir.at("out/b.WVE")), sndpack::slurp(dir.at("alone.WVE")));
}

struct DamagedSet {
    const char *name;
    long cut;   // bytes taken off the end, the header kept (negative: bytes added)
};

void PrintTo(const DamagedSet &c, std::ostream *os) { *os << c.name; }

class SetDamaged : public ::testing::TestWithParam<DamagedSet> {};

// set changes no file whose length does not match its header, as decode
// refuses to decode one; --force changes its two fields all the same and
// keeps every other byte.
TEST_P(SetDamaged, RefusedUnlessForced)
{
    const DamagedSet c = GetParam();
    TempDir dir;
    sndpack::writeBytes(dir.at("a.wav"), shortWav());
    ASSERT_EQ(wveRun({"convert", "-q", "a.wav"}, dir.path).code, 0);
    std::string bytes = sndpack::slurp(dir.at("a.WVE"));
    const uint32_t declared = headerOf(bytes).Samples;
    ASSERT_EQ(bytes.size(), 32u + declared);
    std::string message;
    if (c.cut > 0) {
        bytes.resize(std::max<long>(32, (long)bytes.size() - c.cut));
        message = "truncated: " + std::to_string(bytes.size() - 32) + " sample bytes, " + std::to_string(declared) +
                  " declared";
    } else {
        bytes.append((size_t)-c.cut, '\x55');
        message = std::to_string(-c.cut) + " bytes follow the " + std::to_string(declared) + " declared samples";
    }
    sndpack::writeBytes(dir.at("a.WVE"), Bytes(bytes.begin(), bytes.end()));

    Result r = wveRun({"set", "-r", "7", "a.WVE"}, dir.path);
    EXPECT_EQ(r.code, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "wve: a.WVE: " + message + " (--force changes it anyway)\n");
    EXPECT_EQ(sndpack::slurp(dir.at("a.WVE")), bytes);

    r = wveRun({"set", "-q", "--force", "-r", "7", "a.WVE"}, dir.path);
    EXPECT_EQ(r.code, 0) << r.err;
    const std::string now = sndpack::slurp(dir.at("a.WVE"));
    ASSERT_EQ(now.size(), bytes.size());
    EXPECT_EQ(headerOf(now).Repeats, 7);
    EXPECT_EQ(now.substr(26), bytes.substr(26));
    EXPECT_EQ(now.substr(0, 22), bytes.substr(0, 22));
    EXPECT_FALSE(scratchLeft(dir.path));
}

INSTANTIATE_TEST_SUITE_P(Files, SetDamaged, ::testing::Values(
    DamagedSet{"Truncated", 100},
    DamagedSet{"HeaderOnly", 1L << 30},
    DamagedSet{"BytesAfterTheSamples", -5}));

// ---- Two accounts -------------------------------------------------------

using accounts::kOther;
using accounts::kUser;

// A directory for the two accounts: the test's temporary directory opened
// to them, with a sticky directory that everyone may write (as the
// system's temporary directory) and the user's own directory with the
// file that no run may change.
struct Shared {
    TempDir top;
    std::string sticky, home, precious;
    const std::string kept = "the user's own file";

    Shared()
    {
        sticky = top.at("tmp");
        home = top.at("home");
        precious = home + "/precious.WVE";
        EXPECT_EQ(chmod(top.path.c_str(), 0755), 0);
        EXPECT_EQ(mkdir(sticky.c_str(), 0700), 0);
        EXPECT_EQ(chmod(sticky.c_str(), 01777), 0);
        EXPECT_EQ(mkdir(home.c_str(), 0700), 0);
        EXPECT_TRUE(accounts::give(home, kUser, 0755));
        sndpack::writeBytes(precious, Bytes(kept.begin(), kept.end()));
        EXPECT_TRUE(accounts::give(precious, kUser, 0644));
    }
};

// Runs wve as the user in dir.
Result wveAsUser(const std::vector<std::string> &args, const std::string &dir)
{
    return sndpack::run(wveProgram(), args, dir, [] { accounts::become(kUser); });
}

// Makes a symbolic link as an account, in a child of that account.
bool linkAs(const accounts::Account &who, const std::string &target, const std::string &name)
{
    ChildRun c = runChild([&] {
        accounts::become(who);
        _exit(symlink(target.c_str(), name.c_str()) == 0 ? 0 : 1);
    });
    return c.code == 0;
}

struct PlantedLink {
    const char *name;
    int owner;       // 0 the other user, 1 the user, 2 root (the directory's owner)
    mode_t mode;     // of the directory holding the link
    bool followed;
};

void PrintTo(const PlantedLink &c, std::ostream *os) { *os << c.name; }

class Planted : public ::testing::TestWithParam<PlantedLink> {};

// A link under the output's name made before the run: followed when the
// kernel's rule for sticky directories would follow it, whatever the
// machine's own setting, else refused before anything is converted, with
// the output named, and nothing changed. Every command that writes a file
// takes the same rule.
TEST_P(Planted, FollowedOnlyWhenSafe)
{
    if (!accounts::unavailable().empty())
        GTEST_SKIP() << accounts::unavailable();
    const PlantedLink c = GetParam();
    Shared s;
    ASSERT_EQ(chmod(s.sticky.c_str(), c.mode), 0);
    const std::string in = s.home + "/a.wav";
    sndpack::writeBytes(in, shortWav());
    ASSERT_TRUE(accounts::give(in, kUser, 0644));
    ASSERT_EQ(wveAsUser({"convert", "-q", "a.wav", "-o", "a.WVE"}, s.home).code, 0);
    const std::string wve = sndpack::slurp(s.home + "/a.WVE");

    const std::vector<std::vector<std::string>> commands = {
        {"convert", "-q", in, "-o", "out"},
        {"decode", "-q", s.home + "/a.WVE", "-o", "out"},
        {"report", "-o", "out", s.home + "/a.WVE"},
        {"set", "-q", "-r", "2", "out"},
    };
    for (auto &cmd : commands) {
        SCOPED_TRACE(cmd[0]);
        const std::string old = cmd[0] == "set" ? wve : "old";   // set changes a .WVE file
        sndpack::writeBytes(s.precious, Bytes(old.begin(), old.end()));
        ASSERT_TRUE(accounts::give(s.precious, kUser, 0644));
        const std::string name = s.sticky + "/out";
        if (c.owner == 2)
            ASSERT_EQ(symlink(s.precious.c_str(), name.c_str()), 0);
        else
            ASSERT_TRUE(linkAs(c.owner == 0 ? kOther : kUser, s.precious, name));
        Result r = wveAsUser(cmd, s.sticky);
        if (c.followed) {
            EXPECT_EQ(r.code, 0) << r.err;
            EXPECT_NE(sndpack::slurp(s.precious), old);
        } else {
            EXPECT_EQ(r.code, 2);
            EXPECT_NE(r.err.find("the output out leads through a symbolic link of another user"), std::string::npos)
                << r.err;
            EXPECT_EQ(sndpack::slurp(s.precious), old);
        }
        EXPECT_EQ(linkText(name), s.precious);
        EXPECT_FALSE(scratchLeft(s.top.path));
        unlink(name.c_str());
    }
}

INSTANTIATE_TEST_SUITE_P(Owners, Planted, ::testing::Values(
    PlantedLink{"OtherUsersInSticky", 0, 01777, false},
    PlantedLink{"UsersOwnInSticky", 1, 01777, true},
    PlantedLink{"DirectoryOwnersInSticky", 2, 01777, true},
    PlantedLink{"OtherUsersNotSticky", 0, 0777, true}));

// The other user puts a plain file under the name the user converts to in
// the sticky directory, so that the check at the start finds no link, and
// when wve's scratch file appears renames its own link, to the user's
// file, over the decoy. The user's file never changes: each run either
// puts its output under the name or fails with nothing changed and no
// scratch file.
TEST(Race, DecoyThenLink)
{
    if (!accounts::unavailable().empty())
        GTEST_SKIP() << accounts::unavailable();
    Shared s;
    const std::string in = s.home + "/long.wav";
    sndpack::writeBytes(in, wavFile(22050, 16, sine16(22050, 440, 0.5, 180 * 22050)));   // 3 minutes
    ASSERT_TRUE(accounts::give(in, kUser, 0644));
    const std::string name = s.sticky + "/R.WVE", swap = s.sticky + "/.swap";
    int swapped = 0, replaced = 0;   // the link came mid-run; the run put its output in place
    for (int round = 0; round < 20; round++) {
        SCOPED_TRACE("round " + std::to_string(round));
        int ready[2];
        ASSERT_EQ(pipe(ready), 0);
        Child watcher([&] {
            accounts::become(kOther);
            close(ready[0]);
            const char decoy[] = "decoy";
            // One the user may write, so that the run goes on to replace it.
            int fd = open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
            if (fd < 0 || fchmod(fd, 0666) != 0 || write(fd, decoy, 5) != 5 || close(fd) != 0 ||
                symlink(s.precious.c_str(), swap.c_str()) != 0)
                _exit(3);
            int in = inotify_init1(0);
            if (in < 0 || inotify_add_watch(in, s.sticky.c_str(), IN_CREATE) < 0)
                _exit(4);
            if (write(ready[1], "r", 1) != 1)
                _exit(5);
            alignas(struct inotify_event) char buf[4096];
            for (;;) {
                ssize_t n = read(in, buf, sizeof buf);
                if (n <= 0)
                    _exit(6);
                for (char *p = buf; p < buf + n;) {
                    auto *e = reinterpret_cast<struct inotify_event *>(p);
                    if (e->len && std::string(e->name).find(".wve-partial-") != std::string::npos)
                        _exit(rename(swap.c_str(), name.c_str()) == 0 ? 0 : 7);
                    p += sizeof *e + e->len;
                }
            }
        });
        close(ready[1]);
        char b;
        ASSERT_EQ(read(ready[0], &b, 1), 1) << "the other account's watcher did not start";
        close(ready[0]);
        Result r = wveAsUser({"convert", "-q", in, "-o", "R.WVE"}, s.sticky);
        kill(watcher.pid(), SIGKILL);   // a swap that has not happened by now never will
        watcher.wait();
        if (r.err.find("has become a symbolic link meanwhile") != std::string::npos)
            swapped++;
        EXPECT_EQ(sndpack::slurp(s.precious), s.kept);
        EXPECT_FALSE(scratchLeft(s.top.path));
        if (r.code == 0) {
            replaced++;
            EXPECT_FALSE(isLink(name));
            EXPECT_NE(sndpack::slurp(name), "decoy");
        } else {
            EXPECT_EQ(r.code, 2);
            EXPECT_TRUE(isLink(name) ? linkText(name) == s.precious : sndpack::slurp(name) == "decoy") << r.err;
        }
        unlink(name.c_str());
        unlink(swap.c_str());
    }
    // The race was run: the link came while wve was converting.
    EXPECT_GT(swapped, 0) << "replaced " << replaced;
    RecordProperty("swapped", swapped);
    RecordProperty("replaced", replaced);
}

}  // namespace
