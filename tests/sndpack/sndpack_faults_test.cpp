// The converter against real faults of its host, end to end: the built
// sndpack runs in a directory of its own on files made here, and each run
// must end with its documented report and exit code, never claim a
// conversion that did not happen, and leave every file but the named
// output as it was.
#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <ftw.h>
#include <signal.h>
#include <stdint.h>
#include <stdlib.h>
#include <sched.h>
#include <string.h>
#include <linux/loop.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/types.h>
#include <sys/xattr.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "childrun.h"
#include "temp_dir.h"
#include "sndpack_run.h"

#if defined(__linux__) && defined(__x86_64__)
#include <sys/ptrace.h>
#include <sys/syscall.h>
#include <sys/user.h>
#define HAVE_SYSCALL_STOP 1
#endif

namespace {

const char kProgram[] = KELP_BUILD_DIR "/sndpack";
const char kAbnormal[] = "Program terminated abnormally\r\n";

using sndpack::slurp;

void spit(const std::string &path, const std::string &data)
{
    std::ofstream f(path, std::ios::binary);
    f << data;
}

void put32(std::string &s, uint32_t v)
{
    for (int i = 0; i < 4; i++)
        s += (char)(v >> (8 * i));
}

void put16(std::string &s, uint16_t v)
{
    s += (char)v;
    s += (char)(v >> 8);
}

// A canonical mono 8-bit PCM file at 11025 Hz; declared is the data length
// the header claims, data what actually follows it.
std::string wav8(const std::string &data, uint32_t declared)
{
    std::string s = "RIFF";
    put32(s, 36 + declared);
    s += "WAVEfmt ";
    put32(s, 16);
    put16(s, 1);
    put16(s, 1);
    put32(s, 11025);
    put32(s, 11025);
    put16(s, 1);
    put16(s, 8);
    s += "data";
    put32(s, declared);
    return s + data;
}

std::string wav8(const std::string &data) { return wav8(data, (uint32_t)data.size()); }

std::string tone(size_t n)
{
    std::string d(n, '\0');
    for (size_t i = 0; i < n; i++)
        d[i] = (char)(128 + (int)((i * 29) % 180) - 90);
    return d;
}

// What a directory holds, entry by entry: its kind and its content (a
// link's target, a file's bytes).
using Snapshot = std::map<std::string, std::string>;

void snapshot(const std::string &dir, const std::string &rel, Snapshot &out)
{
    DIR *d = opendir(dir.c_str());
    if (!d)
        return;
    while (struct dirent *e = readdir(d)) {
        std::string n = e->d_name;
        if (n == "." || n == "..")
            continue;
        std::string p = dir + "/" + n, r = rel + n;
        struct stat st;
        if (lstat(p.c_str(), &st) != 0)
            continue;
        if (S_ISLNK(st.st_mode)) {
            char t[512];
            ssize_t k = readlink(p.c_str(), t, sizeof t);
            out[r] = "link:" + std::string(t, k > 0 ? (size_t)k : 0);
        } else if (S_ISDIR(st.st_mode)) {
            out[r] = "dir";
            snapshot(p, r + "/", out);
        } else {
            out[r] = "file:" + slurp(p);
        }
    }
    closedir(d);
}

using Result = ChildRun;

// Removes dir and everything in it.
void removeTree(const std::string &dir)
{
    nftw(dir.c_str(),
         [](const char *p, const struct stat *, int, struct FTW *) { return remove(p); }, 16,
         FTW_DEPTH | FTW_PHYS);
}

class WveFaults : public ::testing::Test {
protected:
    // Every directory name is an 8.3 name in lower case, so that the
    // program's names for them are unambiguous.
    TempDir tmp{"wf", TempDir::kLowerCase};
    std::string base, work, bin;
    std::string runDir;     // where the program runs, when not work
    bool mounted = false;   // work is a file system of its own

    void SetUp() override
    {
        struct stat st;
        ASSERT_EQ(stat(kProgram, &st), 0) << kProgram << " was not built";
        base = tmp.path;
        ASSERT_FALSE(base.empty());
        chmod(base.c_str(), 0755);
        work = base + "/work";
        ASSERT_EQ(0, mkdir(work.c_str(), 0755));
        // A copy of the program that any user may run, away from the
        // directory under test.
        ASSERT_EQ(0, mkdir((base + "/bin").c_str(), 0755));
        bin = base + "/bin/sndpack";
        spit(bin, slurp(kProgram));
        ASSERT_EQ(0, chmod(bin.c_str(), 0755));
    }

    void TearDown() override
    {
        if (mounted)
            umount2(work.c_str(), MNT_DETACH);
    }

    std::string path(const std::string &name) const { return work + "/" + name; }

    // The directory under test as the program names it: drive C: is the
    // host's root, upper case, backslashes.
    std::string dosDir() const { return tmp.dos() + "WORK\\"; }

    std::string converting(const std::string &in, const std::string &out) const
    {
        return "Converting " + dosDir() + in + " to " + dosDir() + out + "\r\n";
    }

    // Runs the program in the directory under test. asOther runs it as an
    // ordinary user (nobody) when the tests run as root, so that
    // permission bits apply to it; stop, when given, is called while the
    // program is held at the creation of its scratch file.
    Result run(const std::vector<std::string> &args, bool asOther = false,
               std::function<void()> stop = nullptr)
    {
        Trap t;
        if (stop) {
            t.at = [](pid_t pid, const Call &c) { return c.creates && scratchName(pid, c.name); };
            t.stop = [stop](pid_t) { stop(); };
        }
        return run(args, asOther, t);
    }

    // A system call of the program at its entry: its number, its first
    // argument, and the address of the name it creates (creates set).
    struct Call {
        long nr;
        unsigned long long arg0, name;
        bool creates;
    };

    // What to do to the program: at the entry of the first system call
    // for which at returns true, fail it with err (when not 0) without
    // running it, call stop, and let the program go on untraced.
    struct Trap {
        std::function<bool(pid_t, const Call &)> at;
        std::function<void(pid_t)> stop;
        int err = 0;
    };

    Result run(const std::vector<std::string> &args, bool asOther, const Trap &trap,
               rlim_t fileLimit = RLIM_INFINITY)
    {
        Child prog([&] {
            if (chdir((runDir.empty() ? work : runDir).c_str()) != 0)
                _exit(120);
            struct rlimit noCore = {0, 0};
            setrlimit(RLIMIT_CORE, &noCore);
            if (asOther && geteuid() == 0) {
                if (setgid(65534) != 0 || setuid(65534) != 0)
                    _exit(121);
            }
            struct rlimit lim = {fileLimit, fileLimit};
            if (fileLimit != RLIM_INFINITY && setrlimit(RLIMIT_FSIZE, &lim) != 0)
                _exit(123);
#ifdef HAVE_SYSCALL_STOP
            if (trap.at) {
                ptrace(PTRACE_TRACEME, 0, nullptr, nullptr);
                raise(SIGSTOP);
            }
#endif
            execIn("", bin, args, "sndpack");
        });
#ifdef HAVE_SYSCALL_STOP
        if (trap.at)
            hold(prog.pid(), trap);
#endif
        return prog.wait();
    }

#ifdef HAVE_SYSCALL_STOP
    // The string at addr in the program's memory.
    static std::string peek(pid_t pid, unsigned long long addr)
    {
        char name[4096] = {0};
        std::string mem = "/proc/" + std::to_string(pid) + "/mem";
        int fd = open(mem.c_str(), O_RDONLY);
        if (fd < 0)
            return "";
        ssize_t n = pread(fd, name, sizeof name - 1, (off_t)addr);
        close(fd);
        return n > 0 ? std::string(name) : std::string();
    }

    // Whether the name at addr is one of the program's scratch files.
    static bool scratchName(pid_t pid, unsigned long long addr)
    {
        std::string s = peek(pid, addr);
        size_t b = s.rfind('/');
        s = s.substr(b == std::string::npos ? 0 : b + 1);
        for (char &c : s)
            c = (char)toupper((unsigned char)c);
        return s.size() == 12 && s.compare(0, 4, "SNDP") == 0 && s.compare(8, 4, ".$$$") == 0;
    }

    // Whether descriptor fd of the program is open on a file whose name
    // ends in tail.
    static bool onFile(pid_t pid, unsigned long long fd, const std::string &tail)
    {
        char t[4096];
        std::string l = "/proc/" + std::to_string(pid) + "/fd/" + std::to_string(fd);
        ssize_t k = readlink(l.c_str(), t, sizeof t - 1);
        if (k <= 0)
            return false;
        std::string s(t, (size_t)k);
        return s.size() > tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
    }

    // Whether descriptor fd of the program is open on a scratch file.
    static bool onScratch(pid_t pid, unsigned long long fd) { return onFile(pid, fd, ".$$$"); }

    // The position of the program's descriptor fd, or -1.
    static long long position(pid_t pid, unsigned long long fd)
    {
        std::ifstream f("/proc/" + std::to_string(pid) + "/fdinfo/" + std::to_string(fd));
        std::string key;
        long long pos;
        while (f >> key >> pos)
            if (key == "pos:")
                return pos;
        return -1;
    }

    // Whether c is the program's read of the third block of the data of
    // IN.WAV (a canonical header of 44 bytes, blocks of 8192): the first
    // read of the input from that block's start on, however much it asks.
    static bool readsThirdBlock(pid_t pid, const Call &c)
    {
        return c.nr == SYS_read && onFile(pid, c.arg0, "/IN.WAV") &&
               position(pid, c.arg0) >= 44 + 2 * 8192;
    }

    // Follows the program from system call to system call until trap.at
    // picks one at its entry; fails it if asked (the call is turned into
    // one that does not exist, its result replaced at its exit), calls
    // trap.stop and lets the program go on untraced.
    static void hold(pid_t pid, const Trap &trap)
    {
        int status;
        waitpid(pid, &status, 0);  // the SIGSTOP before exec
        ptrace(PTRACE_SETOPTIONS, pid, nullptr,
               (void *)(long)(PTRACE_O_TRACESYSGOOD | PTRACE_O_EXITKILL | PTRACE_O_TRACEEXEC));
        bool entry = true, stopped = false;
        for (;;) {
            if (ptrace(PTRACE_SYSCALL, pid, nullptr, nullptr) != 0)
                break;
            if (waitpid(pid, &status, 0) != pid || WIFEXITED(status) || WIFSIGNALED(status))
                break;
            if (!WIFSTOPPED(status) || WSTOPSIG(status) != (SIGTRAP | 0x80))
                continue;
            if (entry) {
                struct user_regs_struct regs;
                ptrace(PTRACE_GETREGS, pid, nullptr, &regs);
                Call c;
                c.nr = (long)regs.orig_rax;
                c.arg0 = regs.rdi;
                c.creates = c.nr == SYS_creat || (c.nr == SYS_open && (regs.rsi & O_CREAT)) ||
                            (c.nr == SYS_openat && (regs.rdx & O_CREAT));
                c.name = c.nr == SYS_openat ? regs.rsi : regs.rdi;
                if (trap.at(pid, c)) {
                    if (trap.err) {
                        regs.orig_rax = (unsigned long long)-1;
                        ptrace(PTRACE_SETREGS, pid, nullptr, &regs);
                        ptrace(PTRACE_SYSCALL, pid, nullptr, nullptr);
                        waitpid(pid, &status, 0);
                        ptrace(PTRACE_GETREGS, pid, nullptr, &regs);
                        regs.rax = (unsigned long long)-trap.err;
                        ptrace(PTRACE_SETREGS, pid, nullptr, &regs);
                    }
                    if (trap.stop)
                        trap.stop(pid);
                    stopped = true;
                    ptrace(PTRACE_DETACH, pid, nullptr, nullptr);
                    break;
                }
            }
            entry = !entry;
        }
        EXPECT_TRUE(stopped) << "the program never made the call the test waits for";
    }
#endif

    // The report of upanic for a failed step, as the program prints it.
    static std::string failed(const std::string &step, const std::string &text)
    {
        return "\r\n" + step + " failed - " + text + "\r\n" + kAbnormal;
    }

    // Expectations every failed run shares: the exit code, nothing claimed.
    static void expectFailure(const Result &r, int code)
    {
        EXPECT_EQ(code, r.code) << r.out << r.err;
        EXPECT_EQ(std::string::npos, r.err.find("Coverted O.K.")) << r.err;
        EXPECT_EQ(std::string::npos, r.out.find("Total time")) << r.out;
        EXPECT_EQ(std::string::npos, (r.out + r.err).find("Sanitizer")) << r.err;
    }

    // A run the program must refuse: its arguments, whether it runs as
    // an ordinary user, what is done to it, its file size limit, and the
    // output's name as its report shows it.
    struct Refused {
        std::vector<std::string> args{"IN"};
        bool asOther = false;
        Trap trap;
        rlim_t fileLimit = RLIM_INFINITY;
        std::string shown = "IN.WVE";
    };

    // Runs it: it must fail with step's report, exit 3, claim nothing, and
    // leave every file of the directory as it was (an older output the
    // caller put there, and no scratch file).
    void expectRefused(const Refused &how, const std::string &step, const std::string &text)
    {
        Snapshot before;
        snapshot(work, "", before);
        Result r = run(how.args, how.asOther, how.trap, how.fileLimit);
        expectFailure(r, 3);
        EXPECT_EQ(converting("IN.WAV", how.shown) + failed(step, text), r.out);
        Snapshot after;
        snapshot(work, "", after);
        EXPECT_EQ(before, after);
    }

    // The snapshot with one entry left out (the named output).
    static Snapshot without(Snapshot s, const std::string &name)
    {
        s.erase(name);
        return s;
    }
};

TEST_F(WveFaults, OutputOnAFullDevice)
{
    // A device under the output's name is written as it is, never
    // replaced by a file.
    spit(path("IN.WAV"), wav8(tone(20000)));
    ASSERT_EQ(0, symlink("/dev/full", path("IN.WVE").c_str()));
    expectRefused({}, "Writing .WVE file", "Disk full");   // the link still leads to the device
}

TEST_F(WveFaults, OutputOnAFullFileSystem)
{
    // The directory under test becomes a small file system of its own,
    // in a mount namespace of this process, filled up to 8 KiB short of
    // what the output needs: the write fails, the older output and the
    // rest stay as they were.
    if (unshare(CLONE_NEWNS) != 0 || mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        GTEST_SKIP() << "no private mount namespace here: " << strerror(errno);
    ASSERT_EQ(0, mount("tmpfs", work.c_str(), "tmpfs", 0, "size=256k,mode=0755"))
        << strerror(errno);
    mounted = true;
    spit(path("IN.WAV"), wav8(tone(60000)));   // 43,544 bytes of output
    spit(path("IN.WVE"), "an older output");
    struct statvfs fs;
    ASSERT_EQ(0, statvfs(work.c_str(), &fs));
    const size_t room = (size_t)fs.f_bavail * fs.f_frsize;
    ASSERT_GT(room, 43544u);
    spit(path("FILLER"), std::string(room - 36000, 'f'));
    expectRefused({}, "Writing .WVE file", "Write to file failed");
}

TEST_F(WveFaults, OutputDirectoryWithoutWritePermission)
{
    // The program runs as an ordinary user in a directory it may read but
    // not write: the host refuses the create, and so must the program.
    std::string in = wav8(tone(4000));
    spit(path("IN.WAV"), in);
    ASSERT_EQ(0, chmod(work.c_str(), 0555));
    Refused how;
    how.asOther = true;
    expectRefused(how, "Creating .WVE file", "Access to file denied");
}

TEST_F(WveFaults, ExistingReadOnlyOutputIsNotReplaced)
{
    spit(path("IN.WAV"), wav8(tone(4000)));
    spit(path("IN.WVE"), "an older output");
    ASSERT_EQ(0, chmod(path("IN.WVE").c_str(), 0444));
    if (geteuid() == 0) {
        ASSERT_EQ(0, chown(path("IN.WVE").c_str(), 65534, 65534));
    }
    Refused how;
    how.asOther = true;
    expectRefused(how, "Creating .WVE file", "Access to file denied");
}

TEST_F(WveFaults, InputThatIsADirectory)
{
    ASSERT_EQ(0, mkdir(path("IN.WAV").c_str(), 0755));
    expectRefused({}, "Opening .WAV file", "Access to file denied");   // no output was created
}

TEST_F(WveFaults, InputTruncatedInsideItsData)
{
    // The header promises 20000 data bytes; 12000 follow. The first block
    // of 8192 converts and is written, the second read runs short: the
    // older output stays as it was, and no scratch file is left.
    spit(path("IN.WAV"), wav8(std::string(12000, '\0'), 20000));
    spit(path("IN.WVE"), std::string(16416, 'o'));
    expectRefused({}, "Reading .WAV file", "Read past end of file");
}

#ifdef HAVE_SYSCALL_STOP
TEST_F(WveFaults, InputEmptiedBetweenHeaderCheckAndConversion)
{
    // The header has been checked when the program creates its scratch
    // file; at that moment the input's content goes. The first data read
    // finds nothing: the read failure, and the older output untouched.
    spit(path("IN.WAV"), wav8(tone(20000)));
    spit(path("IN.WVE"), "an older output");
    std::string p = path("IN.WAV");
    Result r = run({"IN"}, false, [&] { ASSERT_EQ(0, truncate(p.c_str(), 0)); });
    expectFailure(r, 3);
    EXPECT_EQ(converting("IN.WAV", "IN.WVE") + failed("Reading .WAV file", "Read past end of file"),
              r.out);
    Snapshot after;
    snapshot(work, "", after);
    EXPECT_EQ((Snapshot{{"IN.WAV", "file:"}, {"IN.WVE", "file:an older output"}}), after);
}

TEST_F(WveFaults, InputRemovedBetweenHeaderCheckAndConversion)
{
    // The name goes, the file stays open: the program reads on through its
    // handle and makes exactly the output of an undisturbed run.
    std::string in = wav8(tone(20000));
    spit(path("REF.WAV"), in);
    Result ref = run({"REF", "-B"});
    ASSERT_EQ(0, ref.code) << ref.out << ref.err;
    spit(path("IN.WAV"), in);
    std::string p = path("IN.WAV");
    Result r = run({"IN", "-B"}, false, [&] { ASSERT_EQ(0, unlink(p.c_str())); });
    EXPECT_EQ(0, r.code) << r.out << r.err;
    EXPECT_EQ(slurp(path("REF.WVE")), slurp(path("IN.WVE")));
    struct stat st;
    EXPECT_NE(0, stat(p.c_str(), &st));
}

TEST_F(WveFaults, InterruptedWhileConverting)
{
    // Each signal that asks a process to end arrives while the third block
    // of the input is read, two converted already: the run ends at the
    // next block, the scratch file goes, and the process ends by the
    // signal.
    for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM,
                    SIGPROF, SIGXCPU}) {
        SCOPED_TRACE(strsignal(sig));
        spit(path("IN.WAV"), wav8(tone(60000)));
        spit(path("IN.WVE"), "an older output");
        Snapshot before;
        snapshot(work, "", before);
        Trap t;
        t.at = readsThirdBlock;
        t.stop = [sig](pid_t pid) { kill(pid, sig); };
        Result r = run({"IN"}, false, t);
        EXPECT_EQ(128 + sig, r.code) << r.out << r.err;
        EXPECT_EQ(converting("IN.WAV", "IN.WVE"), r.out);
        Snapshot after;
        snapshot(work, "", after);
        EXPECT_EQ(before, after);
    }
}

TEST_F(WveFaults, SignalAfterTheRename)
{
    // Once the rename has put the new output in place the run is
    // complete: a signal that arrives then still ends the process by that
    // signal, without the summary, and the new output stays in place.
    spit(path("IN.WAV"), wav8(tone(20000)));
    ASSERT_EQ(0, run({"IN", "-B"}).code);
    const std::string want = slurp(path("IN.WVE"));
    for (int sig : {SIGINT, SIGTERM}) {
        SCOPED_TRACE(strsignal(sig));
        spit(path("IN.WVE"), "an older output");
        bool renamed = false;
        Trap t;
        t.at = [&renamed](pid_t, const Call &c) {
            if (renamed)
                return true;   // the first call after the rename
            renamed = c.nr == SYS_rename || c.nr == SYS_renameat || c.nr == SYS_renameat2;
            return false;
        };
        t.stop = [sig](pid_t pid) { kill(pid, sig); };
        Result r = run({"IN"}, false, t);
        EXPECT_EQ(128 + sig, r.code) << r.out << r.err;
        EXPECT_EQ(converting("IN.WAV", "IN.WVE"), r.out);
        Snapshot after;
        snapshot(work, "", after);
        EXPECT_EQ((Snapshot{{"IN.WAV", "file:" + wav8(tone(20000))}, {"IN.WVE", "file:" + want}}),
                  after);
    }
}

TEST_F(WveFaults, FailedCloseOfTheOutput)
{
    // The host's close of the finished scratch file fails (an I/O error,
    // or a write the file server refused late for want of room): reported
    // like a failed write, the older output untouched.
    for (int err : {EIO, ENOSPC, EDQUOT}) {
        SCOPED_TRACE(strerror(err));
        spit(path("IN.WAV"), wav8(tone(20000)));
        spit(path("IN.WVE"), "an older output");
        Refused how;
        how.trap.at = [](pid_t pid, const Call &c) {
            return c.nr == SYS_close && onScratch(pid, c.arg0);
        };
        how.trap.err = err;
        expectRefused(how, "Writing .WVE file", "Write to file failed");
    }
}

TEST_F(WveFaults, FailedRenameOfTheOutput)
{
    // The rename that puts the scratch file in place fails: the older
    // output stays under its name, the scratch file goes, and the report
    // names the failure as it is.
    const struct { int err; const char *text; } rows[] = {
        {EIO, "Write to file failed"},
        {ENOSPC, "Write to file failed"},
        {EDQUOT, "Write to file failed"},
        {EACCES, "Access to file denied"},
        {EBUSY, "Access to file denied"},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(strerror(row.err));
        spit(path("IN.WAV"), wav8(tone(20000)));
        spit(path("IN.WVE"), "an older output");
        Refused how;
        how.trap.at = [](pid_t, const Call &c) {
            return c.nr == SYS_rename || c.nr == SYS_renameat || c.nr == SYS_renameat2;
        };
        how.trap.err = row.err;
        expectRefused(how, "Writing .WVE file", row.text);
    }
}

TEST_F(WveFaults, FlushedOnlyWhenReplacing)
{
    // The new file's data reaches the disk before it takes the name of an
    // older one; a new name is written with no flush of any kind.
    spit(path("IN.WAV"), wav8(tone(20000)));
    for (bool older : {true, false}) {
        SCOPED_TRACE(older ? "replacing" : "a new name");
        if (older)
            spit(path("IN.WVE"), "an older output");
        else
            unlink(path("IN.WVE").c_str());
        std::vector<long> calls;
        Trap t;
        t.at = [&calls](pid_t, const Call &c) {
            if (c.nr == SYS_fsync || c.nr == SYS_fdatasync || c.nr == SYS_sync ||
                c.nr == SYS_syncfs || c.nr == SYS_sync_file_range || c.nr == SYS_rename ||
                c.nr == SYS_renameat || c.nr == SYS_renameat2)
                calls.push_back(c.nr);
            return c.nr == SYS_exit_group;   // followed to its end
        };
        Result r = run({"IN", "-B"}, false, t);
        EXPECT_EQ(0, r.code) << r.out << r.err;
        ASSERT_FALSE(calls.empty());
        const long rename = calls.back();
        EXPECT_TRUE(rename == SYS_rename || rename == SYS_renameat || rename == SYS_renameat2);
        if (older)
            EXPECT_EQ(2u, calls.size()) << "one flush of the data, then the rename";
        else
            EXPECT_EQ(1u, calls.size()) << "the rename alone";
    }
}

TEST_F(WveFaults, DirectoryChangedWhileConverting)
{
    // The run is held at the read of its third block while the directory
    // it converts in is changed under it: a directory made beside it differing only
    // in case, or the directory moved away and another made under its
    // name. The output lands in the run's own directory, and nothing else
    // changes. "snd\xc3\xa9" is no name of C:, so it runs on D:.
    const std::string want = [&] {
        spit(path("REF.WAV"), wav8(tone(60000)));
        EXPECT_EQ(0, run({"REF", "-B"}).code);
        std::string w = slurp(path("REF.WVE"));
        unlink(path("REF.WAV").c_str());
        unlink(path("REF.WVE").c_str());
        return w;
    }();
    const std::string in = wav8(tone(60000));
    struct Case {
        const char *what, *dir;
        std::function<void(const std::string &)> change;
        Snapshot after;
    };
    const Case cases[] = {
        {"a case sibling", "snd",
         [this](const std::string &) { ASSERT_EQ(0, mkdir(path("SND").c_str(), 0755)); },
         {{"SND", "dir"}, {"snd", "dir"}, {"snd/IN.WAV", "file:" + in},
          {"snd/IN.WVE", "file:" + want}}},
        {"moved on C:", "snd",
         [this](const std::string &d) {
             ASSERT_EQ(0, rename(path(d).c_str(), path("old").c_str()));
             ASSERT_EQ(0, mkdir(path(d).c_str(), 0755));
             spit(path(d + "/IN.WVE"), "not the run's");
         },
         {{"old", "dir"}, {"old/IN.WAV", "file:" + in}, {"old/IN.WVE", "file:" + want},
          {"snd", "dir"}, {"snd/IN.WVE", "file:not the run's"}}},
        {"moved on D:", "snd\xc3\xa9",
         [this](const std::string &d) {
             ASSERT_EQ(0, rename(path(d).c_str(), path("old").c_str()));
             ASSERT_EQ(0, mkdir(path(d).c_str(), 0755));
             spit(path(d + "/IN.WVE"), "not the run's");
         },
         {{"old", "dir"}, {"old/IN.WAV", "file:" + in}, {"old/IN.WVE", "file:" + want},
          {"snd\xc3\xa9", "dir"}, {"snd\xc3\xa9/IN.WVE", "file:not the run's"}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(0, mkdir(path(c.dir).c_str(), 0755));
        spit(path(std::string(c.dir) + "/IN.WAV"), in);
        spit(path(std::string(c.dir) + "/IN.WVE"), "an older output");
        runDir = path(c.dir);
        Trap t;
        t.at = readsThirdBlock;
        const std::string dir = c.dir;
        t.stop = [&c, dir](pid_t) { c.change(dir); };
        Result r = run({"IN", "-B"}, false, t);
        runDir.clear();
        EXPECT_EQ(0, r.code) << r.out << r.err;
        Snapshot after;
        snapshot(work, "", after);
        EXPECT_EQ(c.after, after);
        removeTree(work);
        ASSERT_EQ(0, mkdir(work.c_str(), 0755));
    }
}
TEST_F(WveFaults, FailedWriteOfTheBufferedOutput)
{
    // The host gathers the output and writes it out 64 KiB at a time: a
    // write that fails there (for want of room, a quota, the file size
    // limit, an I/O error) is reported as a failing direct write is, by
    // the block whose write filled the buffer or, for the last part, by
    // the replacement; the older output stays untouched.
    const struct { const char *where; size_t input; } cases[] = {
        {"a full buffer, under way", 200000},    // 145 KB of output
        {"the last part, at the replacement", 20000},
    };
    for (const auto &c : cases) {
        for (int err : {ENOSPC, EDQUOT, EFBIG, EIO}) {
            SCOPED_TRACE(std::string(c.where) + ", " + strerror(err));
            spit(path("IN.WAV"), wav8(tone(c.input)));
            spit(path("IN.WVE"), "an older output");
            Refused how;
            how.trap.at = [](pid_t pid, const Call &cl) {
                return cl.nr == SYS_write && onScratch(pid, cl.arg0);
            };
            how.trap.err = err;
            expectRefused(how, "Writing .WVE file", "Write to file failed");
        }
    }
}

TEST_F(WveFaults, SignalDuringABufferedWrite)
{
    // A signal arrives while the host writes the gathered output out. Under
    // way, the run ends at the next block: the older output stays, or
    // there is none, never a part of the new one. At the replacement the
    // run is complete once it is made: the new output whole.
    const std::string small = [&] {
        spit(path("REF.WAV"), wav8(tone(20000)));
        EXPECT_EQ(0, run({"REF", "-B"}).code);
        std::string w = slurp(path("REF.WVE"));
        unlink(path("REF.WAV").c_str());
        unlink(path("REF.WVE").c_str());
        return w;
    }();
    const struct { const char *where; size_t input; bool older; const char *left; } cases[] = {
        {"under way, an older output", 200000, true, "an older output"},
        {"under way, no output", 200000, false, nullptr},
        {"at the replacement", 20000, true, ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.where);
        unlink(path("IN.WVE").c_str());
        spit(path("IN.WAV"), wav8(tone(c.input)));
        if (c.older)
            spit(path("IN.WVE"), "an older output");
        Trap t;
        t.at = [](pid_t pid, const Call &cl) { return cl.nr == SYS_write && onScratch(pid, cl.arg0); };
        t.stop = [](pid_t pid) { kill(pid, SIGTERM); };
        Result r = run({"IN"}, false, t);
        EXPECT_EQ(128 + SIGTERM, r.code) << r.out << r.err;
        EXPECT_EQ(converting("IN.WAV", "IN.WVE"), r.out);
        Snapshot after, want{{"IN.WAV", "file:" + wav8(tone(c.input))}};
        if (c.left)
            want["IN.WVE"] = "file:" + std::string(*c.left ? c.left : small);
        snapshot(work, "", after);
        EXPECT_EQ(want, after);
    }
}

TEST_F(WveFaults, FailedAttributeStepOfTheCreate)
{
    // The host's create has made the scratch file when recording its
    // attributes fails: the create fails, its file goes, and the older
    // output is not even opened for writing.
    spit(path("IN.WAV"), wav8(tone(20000)));
    spit(path("IN.WVE"), "an older output");
    Refused how;
    how.trap.at = [](pid_t, const Call &c) { return c.nr == SYS_setxattr || c.nr == SYS_removexattr; };
    how.trap.err = ENOSPC;
    expectRefused(how, "Creating .WVE file", "Write to file failed");
}
#endif

TEST_F(WveFaults, OutputBeyondTheFileSizeLimit)
{
    // Under a file size limit of 16 KiB the write that crosses it comes
    // back short instead of ending the process: reported, the older
    // output untouched.
    spit(path("IN.WAV"), wav8(tone(60000)));
    spit(path("IN.WVE"), "an older output");
    Refused how;
    how.fileLimit = 16384;
    expectRefused(how, "Writing .WVE file", "Write to file failed");
}

TEST_F(WveFaults, TwoRunsOnOneName)
{
    // A short and a long run write OUT.WVE at the same time, again and
    // again: both convert, and OUT.WVE is always one of the two outputs
    // whole.
    spit(path("A.WAV"), wav8(tone(30000)));
    spit(path("B.WAV"), wav8(std::string(400000, '\x20')));
    ASSERT_EQ(0, run({"A", "-B"}).code);
    ASSERT_EQ(0, run({"B", "-B"}).code);
    const std::string a = slurp(path("A.WVE")), b = slurp(path("B.WVE"));
    ASSERT_NE(a.size(), b.size());
    for (int i = 0; i < 8; i++) {
        SCOPED_TRACE(i);
        unlink(path("OUT.WVE").c_str());
        Child other([&] { execIn(work, bin, {"-oOUT", i % 2 ? "A" : "B"}, "sndpack"); });
        Result r = run({"-oOUT", i % 2 ? "B" : "A"});
        Result o = other.wait();
        EXPECT_EQ(0, o.code) << o.out << o.err;
        EXPECT_EQ(0, r.code) << r.out << r.err;
        const std::string out = slurp(path("OUT.WVE"));
        EXPECT_TRUE(out == a || out == b) << out.size() << " bytes";
        Snapshot after;
        snapshot(work, "", after);
        EXPECT_EQ(5u, after.size());   // A, B and their outputs, OUT.WVE
    }
}

TEST_F(WveFaults, LinksUnderTheOutputsName)
{
    // The finished file takes the place of what the name leads to: a hard
    // link to the older output keeps the old content; a symbolic link
    // stays, and the file it leads to (in another directory) is replaced,
    // keeping its mode. A link that leads nowhere or to a directory is
    // refused before anything is converted.
    const std::string in = wav8(tone(20000));
    spit(path("IN.WAV"), in);
    ASSERT_EQ(0, run({"IN", "-B"}).code);
    const std::string want = slurp(path("IN.WVE"));

    spit(path("IN.WVE"), "an older output");
    ASSERT_EQ(0, link(path("IN.WVE").c_str(), path("OLD.WVE").c_str()));
    ASSERT_EQ(0, run({"IN", "-B"}).code);
    EXPECT_EQ(want, slurp(path("IN.WVE")));
    EXPECT_EQ("an older output", slurp(path("OLD.WVE")));
    ASSERT_EQ(0, unlink(path("OLD.WVE").c_str()));

    ASSERT_EQ(0, unlink(path("IN.WVE").c_str()));
    ASSERT_EQ(0, mkdir(path("share").c_str(), 0755));
    spit(path("share/T.WVE"), "an older output");
    ASSERT_EQ(0, chmod(path("share/T.WVE").c_str(), 0640));
    ASSERT_EQ(0, symlink("share/T.WVE", path("IN.WVE").c_str()));
    ASSERT_EQ(0, run({"IN", "-B"}).code);
    Snapshot after;
    snapshot(work, "", after);
    EXPECT_EQ((Snapshot{{"IN.WAV", "file:" + in},
                        {"IN.WVE", "link:share/T.WVE"},
                        {"share", "dir"},
                        {"share/T.WVE", "file:" + want}}),
              after);
    struct stat st;
    ASSERT_EQ(0, stat(path("share/T.WVE").c_str(), &st));
    EXPECT_EQ(0640u, st.st_mode & 07777);

    for (const char *to : {"share/NONE.WVE", "share"}) {
        SCOPED_TRACE(to);
        ASSERT_EQ(0, unlink(path("IN.WVE").c_str()));
        ASSERT_EQ(0, symlink(to, path("IN.WVE").c_str()));
        expectRefused({}, "Creating .WVE file", "Access to file denied");
    }
}

TEST_F(WveFaults, ExistingOutputKeepsItsNameAndMode)
{
    // The output replaces the entry its name finds, in that entry's own
    // case and with its permission bits; other case variants stay.
    const std::string in = wav8(tone(6000));
    spit(path("IN.WAV"), in);
    ASSERT_EQ(0, run({"IN", "-B"}).code);
    const std::string want = "file:" + slurp(path("IN.WVE"));
    ASSERT_EQ(0, unlink(path("IN.WVE").c_str()));
    const std::string old = "file:an older output";
    struct Case {
        std::vector<std::string> args, present;
        Snapshot after;
    };
    const Case cases[] = {
        {{"IN", "-B"}, {"in.wve"}, {{"in.wve", want}}},
        {{"-osub\\out", "IN", "-B"}, {"sub/Out.Wve"}, {{"sub", "dir"}, {"sub/Out.Wve", want}}},
        {{"IN", "-B"}, {"in.wve", "In.wve", "iN.wve"},
         {{"In.wve", want}, {"iN.wve", old}, {"in.wve", old}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.present[0]);
        for (const std::string &f : c.present) {
            if (f.find('/') != std::string::npos)
                mkdir(path(f.substr(0, f.find('/'))).c_str(), 0755);
            spit(path(f), "an older output");
            ASSERT_EQ(0, chmod(path(f).c_str(), 0640));
        }
        Result r = run(c.args);
        EXPECT_EQ(0, r.code) << r.out << r.err;
        Snapshot after;
        snapshot(work, "", after);
        Snapshot expected = c.after;
        expected["IN.WAV"] = "file:" + in;
        EXPECT_EQ(expected, after);
        for (const std::string &f : c.present) {
            struct stat st;
            ASSERT_EQ(0, stat(path(f).c_str(), &st));
            EXPECT_EQ(0640u, st.st_mode & 07777) << f;
        }
        removeTree(work);
        ASSERT_EQ(0, mkdir(work.c_str(), 0755));
        spit(path("IN.WAV"), in);
    }
}

TEST_F(WveFaults, NameNeverMissingWhileReplaced)
{
    // A reader opens the output again and again while run after run
    // replaces it: the name always holds a whole file.
    spit(path("IN.WAV"), wav8(tone(3000)));
    spit(path("IN.WVE"), "an older output");
    const std::string p = path("IN.WVE");
    Child reader([&] {
        long missing = 0;
        for (;;) {
            int fd = open(p.c_str(), O_RDONLY);
            if (fd >= 0)
                close(fd);
            else if (errno == ENOENT)
                missing++;
            if (access((p + ".end").c_str(), F_OK) == 0)
                _exit(missing ? 1 : 0);
        }
    });
    for (int i = 0; i < 40; i++)
        ASSERT_EQ(0, run({"IN", "-B"}).code);
    spit(p + ".end", "");
    Result r = reader.wait();
    EXPECT_EQ(0, r.code) << "the name was missing";
}

// The shutdown of an ext4 file system without flushing its journal, as a
// power loss leaves it.
#ifndef EXT4_IOC_SHUTDOWN
#define EXT4_IOC_SHUTDOWN _IOR('X', 125, uint32_t)
#endif
#define SHUTDOWN_NOLOGFLUSH 2

TEST_F(WveFaults, PowerLossAfterReplacing)
{
    // An ext4 file system on a loop device, mounted so that its journal
    // commits every second and it adds no flush of its own on a replace.
    // A few seconds after a run replaced an older output, the power goes;
    // mounted again, the name holds the old file or the whole new one.
    const char *mkfs = access("/usr/sbin/mkfs.ext4", X_OK) == 0 ? "/usr/sbin/mkfs.ext4"
                       : access("/sbin/mkfs.ext4", X_OK) == 0 ? "/sbin/mkfs.ext4"
                                                              : nullptr;
    if (geteuid() != 0)
        GTEST_SKIP() << "loop devices and mounts need root";
    if (mkfs == nullptr)
        GTEST_SKIP() << "no mkfs.ext4 here (e2fsprogs)";
    int ctl = open("/dev/loop-control", O_RDWR | O_CLOEXEC);
    if (ctl < 0)
        GTEST_SKIP() << "no loop devices here: " << strerror(errno);
    if (unshare(CLONE_NEWNS) != 0 || mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        GTEST_SKIP() << "no private mount namespace here: " << strerror(errno);

    const std::string image = base + "/disk.img";
    {
        int fd = open(image.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(0, ftruncate(fd, 32 << 20));
        close(fd);
    }
    Child make([&] {
        execl(mkfs, "mkfs.ext4", "-q", "-F", image.c_str(), (char *)nullptr);
        _exit(127);
    });
    ASSERT_EQ(0, make.wait().code);
    const int num = ioctl(ctl, LOOP_CTL_GET_FREE);
    close(ctl);
    if (num < 0)
        GTEST_SKIP() << "no free loop device: " << strerror(errno);
    const std::string dev = "/dev/loop" + std::to_string(num);
    int loop = open(dev.c_str(), O_RDWR | O_CLOEXEC);
    int img = open(image.c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(img, 0);
    if (loop < 0 || ioctl(loop, LOOP_SET_FD, img) != 0)
        GTEST_SKIP() << "cannot attach " << dev << ": " << strerror(errno);
    close(img);
    struct Detach {
        int fd;
        ~Detach() { ioctl(fd, LOOP_CLR_FD, 0); close(fd); }
    } detach{loop};

    const std::string in = wav8(tone(400000));   // about 290 KB of output
    spit(path("IN.WAV"), in);
    ASSERT_EQ(0, run({"IN", "-B"}).code);
    const std::string want = slurp(path("IN.WVE"));
    spit(path("OLD.WAV"), wav8(tone(90000)));
    ASSERT_EQ(0, run({"OLD", "-B"}).code);
    const std::string old = slurp(path("OLD.WVE"));
    ASSERT_NE(old.size(), want.size());

    const std::string mnt = base + "/mnt";
    ASSERT_EQ(0, mkdir(mnt.c_str(), 0755));
    for (int round = 0; round < 5; round++) {
        SCOPED_TRACE(round);
        if (mount(dev.c_str(), mnt.c_str(), "ext4", 0, "commit=1,noauto_da_alloc") != 0)
            GTEST_SKIP() << "no ext4 here: " << strerror(errno);
        spit(mnt + "/IN.WAV", in);
        spit(mnt + "/IN.WVE", old);
        int root = open(mnt.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ASSERT_GE(root, 0);
        ASSERT_EQ(0, syncfs(root));   // the older output is on the disk
        runDir = mnt;
        Result r = run({"IN", "-B"});
        runDir.clear();
        EXPECT_EQ(0, r.code) << r.out << r.err;
        usleep(2500000);              // the journal has committed the rename
        uint32_t how = SHUTDOWN_NOLOGFLUSH;
        ASSERT_EQ(0, ioctl(root, EXT4_IOC_SHUTDOWN, &how)) << strerror(errno);
        close(root);
        ASSERT_EQ(0, umount2(mnt.c_str(), 0)) << strerror(errno);
        ASSERT_EQ(0, mount(dev.c_str(), mnt.c_str(), "ext4", 0, "commit=1,noauto_da_alloc"))
            << strerror(errno);
        const std::string now = slurp(mnt + "/IN.WVE");
        EXPECT_TRUE(now == old || now == want) << now.size() << " bytes";
        EXPECT_EQ(want.size(), now.size()) << "the rename was committed";
        ASSERT_EQ(0, umount2(mnt.c_str(), 0)) << strerror(errno);
    }
}

TEST_F(WveFaults, OutputNamingTheInput)
{
    // However the output reaches the input file, the create is refused and
    // the input keeps every byte.
    struct Case {
        const char *what;
        std::vector<std::string> args;
        std::function<void(const std::string &)> prepare;
        const char *shown;
    };
    const std::string in = wav8(tone(6000));
    const Case cases[] = {
        {"the same name", {"-oIN.WAV", "IN"}, nullptr, "IN.WAV"},
        {"the same name in other case", {"-Oin.wav", "in"}, nullptr, "IN.WAV"},
        {"a symbolic link", {"-oOUT", "IN"},
         [](const std::string &w) { ASSERT_EQ(0, symlink("IN.WAV", (w + "/OUT.WVE").c_str())); },
         "OUT.WVE"},
        {"a hard link", {"-oOUT", "IN"},
         [](const std::string &w) {
             ASSERT_EQ(0, link((w + "/IN.WAV").c_str(), (w + "/OUT.WVE").c_str()));
         },
         "OUT.WVE"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        unlink(path("OUT.WVE").c_str());
        spit(path("IN.WAV"), in);
        if (c.prepare)
            c.prepare(work);
        Refused how;
        how.args = c.args;
        how.shown = c.shown;
        expectRefused(how, "Creating .WVE file", "Access to file denied");
        EXPECT_EQ(in, slurp(path("IN.WAV")));
    }
}

} // namespace
