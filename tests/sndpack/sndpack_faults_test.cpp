// The converter against real faults of its host, end to end: the built
// sndpack runs in a directory of its own on files made here, and each run
// must end with its documented report and exit code, never claim a
// conversion that did not happen, and leave every file but the named
// output as it was.
#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <stdint.h>
#include <stdlib.h>
#include <sched.h>
#include <string.h>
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

class WveFaults : public ::testing::Test {
protected:
    // Every directory name is an 8.3 name in lower case, so that the
    // program's names for them are unambiguous.
    TempDir tmp{"wf", TempDir::kLowerCase};
    std::string base, work, bin;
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
            if (chdir(work.c_str()) != 0)
                _exit(120);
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

    // Whether descriptor fd of the program is open on a scratch file.
    static bool onScratch(pid_t pid, unsigned long long fd)
    {
        char t[4096];
        std::string l = "/proc/" + std::to_string(pid) + "/fd/" + std::to_string(fd);
        ssize_t k = readlink(l.c_str(), t, sizeof t - 1);
        if (k <= 0)
            return false;
        std::string s(t, (size_t)k);
        return s.size() > 4 && s.compare(s.size() - 4, 4, ".$$$") == 0;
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
    // Each signal arrives while the third write of the scratch file is
    // under way (the header, two blocks): the run ends at the next
    // block, the scratch file goes, and the process ends by the signal.
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(strsignal(sig));
        spit(path("IN.WAV"), wav8(tone(60000)));
        spit(path("IN.WVE"), "an older output");
        Snapshot before;
        snapshot(work, "", before);
        int writes = 0;
        Trap t;
        t.at = [&writes](pid_t pid, const Call &c) {
            return c.nr == SYS_write && onScratch(pid, c.arg0) && ++writes == 3;
        };
        t.stop = [sig](pid_t pid) { kill(pid, sig); };
        Result r = run({"IN"}, false, t);
        EXPECT_EQ(128 + sig, r.code) << r.out << r.err;
        EXPECT_EQ(converting("IN.WAV", "IN.WVE"), r.out);
        Snapshot after;
        snapshot(work, "", after);
        EXPECT_EQ(before, after);
    }
}

TEST_F(WveFaults, FailedCloseOfTheOutput)
{
    // The host's close of the finished scratch file fails with an I/O
    // error: reported like a failed write, the older output untouched.
    spit(path("IN.WAV"), wav8(tone(20000)));
    spit(path("IN.WVE"), "an older output");
    Refused how;
    how.trap.at = [](pid_t pid, const Call &c) { return c.nr == SYS_close && onScratch(pid, c.arg0); };
    how.trap.err = EIO;
    expectRefused(how, "Writing .WVE file", "Write to file failed");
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
    expectRefused(how, "Creating .WVE file", "Access to file denied");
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

TEST_F(WveFaults, ReplacedOutputIsANewFile)
{
    // The finished file takes the output's name: a hard link to the older
    // output keeps the old content, a symbolic link under the name is
    // replaced by the file, and the link's target stays as it was.
    spit(path("IN.WAV"), wav8(tone(20000)));
    ASSERT_EQ(0, run({"IN", "-B"}).code);
    const std::string want = slurp(path("IN.WVE"));
    ASSERT_EQ(0, rename(path("IN.WVE").c_str(), path("REF.WVE").c_str()));

    spit(path("IN.WVE"), "an older output");
    ASSERT_EQ(0, link(path("IN.WVE").c_str(), path("OLD.WVE").c_str()));
    ASSERT_EQ(0, run({"IN", "-B"}).code);
    EXPECT_EQ(want, slurp(path("IN.WVE")));
    EXPECT_EQ("an older output", slurp(path("OLD.WVE")));

    ASSERT_EQ(0, unlink(path("IN.WVE").c_str()));
    ASSERT_EQ(0, symlink("OLD.WVE", path("IN.WVE").c_str()));
    ASSERT_EQ(0, run({"IN", "-B"}).code);
    Snapshot after;
    snapshot(work, "", after);
    EXPECT_EQ((Snapshot{{"IN.WAV", "file:" + wav8(tone(20000))},
                        {"IN.WVE", "file:" + want},
                        {"OLD.WVE", "file:an older output"},
                        {"REF.WVE", "file:" + want}}),
              after);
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
