/* The output file: a scratch file first, put under its name when complete. */
#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "tool.h"

namespace wvetool {

namespace {

/* The scratch files a signal must remove: one place per thread that may
   make an output, each a fixed copy of its path that the handler can
   read at any moment. A place being filled (kMaking) is waited for by
   the handler, which first says that the run is ending: a thread that
   sees this after it has claimed its place makes no file. The handler
   runs on the one thread that takes the ending signals, never on one
   filling its place (that thread has them blocked meanwhile, or always). */
enum { kFree, kMaking, kPending };

struct Slot {
    std::atomic<int> state{kFree};
    char path[PATH_MAX];
};
static_assert(std::atomic<int>::is_always_lock_free, "the handler reads the places' states");

Slot firstSlot;
struct Slots {
    Slot *at;
    size_t n;
};
Slots oneSlot = {&firstSlot, 1};
std::atomic<const Slots *> slots{&oneSlot};
std::atomic<int> ending{0};
thread_local size_t mySlot = 0;

/* The process's file mode mask, read before any thread can make a file
   (reading it means setting it). */
const mode_t kUmask = [] {
    mode_t m = umask(0);
    umask(m);
    return m;
}();

void onSignal(int sig)
{
    ending.store(1);
    const Slots *t = slots.load();
    for (size_t i = 0; i < t->n; i++) {
        Slot &s = t->at[i];
        int st;
        while ((st = s.state.load()) == kMaking)
            ;
        if (st == kPending)
            unlink(s.path);
    }
    signal(sig, SIG_DFL);
    raise(sig);
}

/* The signals whose default ends the process, and that a handler can catch. */
const int kEnding[] = {SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF,
                       SIGXCPU, SIGPIPE,
#ifdef SIGPOLL
                       SIGPOLL,
#endif
#ifdef SIGPWR
                       SIGPWR,
#endif
#ifdef SIGSTKFLT
                       SIGSTKFLT,
#endif
};

std::string sysError(const std::string &what)
{
    return what + ": " + std::strerror(errno);
}

/* Puts from in place of to, not replacing a file that is there. */
int renameNoReplace(const char *from, const char *to)
{
#ifdef RENAME_NOREPLACE
    if (renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE) == 0)
        return 0;
    if (errno != EINVAL && errno != ENOSYS)
        return -1;
#endif
    if (link(from, to) != 0)   /* a file system without the flag */
        return -1;
    unlink(from);
    return 0;
}

}  // namespace

bool sameFile(const std::string &a, const std::string &b)
{
    struct stat sa, sb;
    return a != "-" && b != "-" && stat(a.c_str(), &sa) == 0 && stat(b.c_str(), &sb) == 0 &&
           sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

void endingSignals(sigset_t &set)
{
    sigemptyset(&set);
    for (int sig : kEnding)
        sigaddset(&set, sig);
}

void useScratchSlot(size_t slot) { mySlot = slot; }

void reserveScratchSlots(size_t threads)
{
    if (slots.load()->n < threads + 1) {
        /* Whole before the handler can see it, and kept to the end. */
        Slots *t = new Slots{new Slot[threads + 1], threads + 1};
        slots.store(t);
    }
}

void catchSignals()
{
    struct sigaction sa, old;
    std::memset(&sa, 0, sizeof sa);
    sa.sa_handler = onSignal;
    endingSignals(sa.sa_mask);
    for (int sig : kEnding)
        if (sigaction(sig, nullptr, &old) == 0 && old.sa_handler != SIG_IGN)
            sigaction(sig, &sa, nullptr);
    signal(SIGXFSZ, SIG_IGN);
}

bool plainTarget(const std::string &target)
{
    struct stat st;
    return target != "-" && (stat(target.c_str(), &st) != 0 || S_ISREG(st.st_mode) || S_ISDIR(st.st_mode));
}

bool isTerminal(const std::string &target)
{
    if (target == "-")
        return isatty(1) == 1;
    struct stat st;
    if (stat(target.c_str(), &st) != 0 || !S_ISCHR(st.st_mode))
        return false;
    int fd = ::open(target.c_str(), O_WRONLY | O_NOCTTY | O_NONBLOCK);
    bool tty = fd >= 0 && isatty(fd) == 1;
    if (fd >= 0)
        close(fd);
    return tty;
}

bool Output::open(const std::string &path, bool keep, std::string &err)
{
    struct stat st;

    target = final = path;
    noClobber = keep;
    replacing = false;
    toStdout = path == "-";
    if (!toStdout && noClobber && lstat(path.c_str(), &st) == 0) {
        err = "the output " + path + " exists, left alone (--no-clobber)";
        return false;
    }
    /* Written through a link, as cp does: its target is the file made,
       and a link to nothing is refused. */
    if (!toStdout && lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
        char *real = realpath(path.c_str(), nullptr);
        if (!real) {
            err = errno == ENOENT ? "the output " + path + " is a symbolic link to nothing; not written through it"
                                  : sysError("cannot follow the link " + path);
            return false;
        }
        final = real;
        std::free(real);
    }
    /* A device or a FIFO under the name is written as it is, never
       replaced by a file: like standard output. */
    if (!toStdout && stat(final.c_str(), &st) == 0 && !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode)) {
        sink = ::open(final.c_str(), O_WRONLY | O_NOCTTY);
        if (sink < 0) {
            err = sysError("cannot open " + path);
            return false;
        }
        toStdout = true;
    }
    const bool old = !toStdout && stat(final.c_str(), &st) == 0 && S_ISREG(st.st_mode);
    std::string dir;
    if (toStdout) {
        const char *t = std::getenv("TMPDIR");
        dir = t && *t ? t : "/tmp";
        dir += "/";
    } else {
        size_t slash = final.rfind('/');
        dir = slash == std::string::npos ? "" : final.substr(0, slash + 1);
    }
    /* The scratch file's name says what it is. */
    std::string base = toStdout ? "wve" : baseName(final);
    if (base.size() > 200)
        base = "wve";
    std::string tmpl = dir + base + ".wve-partial-XXXXXX";
    std::vector<char> name(tmpl.begin(), tmpl.end());
    name.push_back('\0');
    Slot &slot = slots.load()->at[mySlot];
    sigset_t all, was;
    endingSignals(all);
    pthread_sigmask(SIG_BLOCK, &all, &was);   /* no signal between create and record */
    slot.state.store(kMaking);
    if (ending.load()) {   /* the run is ending: a file made now might be left */
        slot.state.store(kFree);
        pthread_sigmask(SIG_SETMASK, &was, nullptr);
        err = "the run is ending";
        return false;
    }
    fd = mkstemp(name.data());
    int unlinked = 0;
    if (fd >= 0) {
        scratch = name.data();
        if (toStdout) {   /* nothing to leave behind */
            unlinked = unlink(scratch.c_str()) == 0 ? 0 : errno;
        } else if (scratch.size() < sizeof slot.path) {
            std::memcpy(slot.path, scratch.c_str(), scratch.size() + 1);
            slotUsed = &slot;
        }
    }
    slot.state.store(slotUsed ? kPending : kFree);
    pthread_sigmask(SIG_SETMASK, &was, nullptr);
    if (fd < 0) {
        err = sysError("cannot create a file in " + (dir.empty() ? std::string(".") : dir));
        return false;
    }
    if (toStdout) {
        std::string made = scratch;
        scratch.clear();
        if (unlinked) {
            close(fd);
            fd = -1;
            errno = unlinked;
            err = sysError("cannot remove the scratch file " + made);
            return false;
        }
        return true;
    }
    if (old) {
        /* The owner and group first: changing them may clear the mode's
           set-id bits. Where the process may not, the file is its own. */
        if (fchown(fd, st.st_uid, st.st_gid) != 0 && fchown(fd, (uid_t)-1, st.st_gid) != 0)
            errno = 0;
        fchmod(fd, st.st_mode & 07777);
        replacing = true;
    } else {
        /* A new file's usual permissions, not mkstemp's 0600. */
        fchmod(fd, 0666 & ~kUmask);
    }
    return true;
}

/* Writes all n bytes to fd, again after an interruption or a short
   count; false with errno set (ENOSPC for a write that makes no
   progress) when it cannot. */
static bool writeAll(int fd, const void *p, size_t n)
{
    const char *c = (const char *)p;
    while (n) {
        ssize_t w = ::write(fd, c, n);
        if (w < 0 && errno == EINTR)
            continue;
        if (w <= 0) {
            if (w == 0)
                errno = ENOSPC;
            return false;
        }
        c += w;
        n -= (size_t)w;
    }
    return true;
}

void Output::release()
{
    if (slotUsed)
        static_cast<Slot *>(slotUsed)->state.store(kFree);
    slotUsed = nullptr;
}

bool Output::write(const void *p, size_t n, std::string &err)
{
    if (writeAll(fd, p, n))
        return true;
    err = sysError("cannot write the output");
    return false;
}

bool Output::pwrite(const void *p, size_t n, uint64_t at, std::string &err)
{
    ssize_t w = ::pwrite(fd, p, n, (off_t)at);
    if (w != (ssize_t)n) {
        if (w >= 0)
            errno = ENOSPC;
        err = sysError("cannot write the output");
        return false;
    }
    return true;
}

bool Output::finish(std::string &err)
{
    if (toStdout) {
        char buf[1 << 16];
        if (lseek(fd, 0, SEEK_SET) != 0) {
            err = sysError("cannot read back the output");
            return false;
        }
        for (;;) {
            ssize_t n = read(fd, buf, sizeof buf);
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0) {
                err = sysError("cannot read back the output");
                return false;
            }
            if (n == 0)
                break;
            if (!writeAll(sink, buf, (size_t)n)) {
                err = sysError(sink == 1 ? "cannot write to standard output" : "cannot write to " + target);
                return false;
            }
        }
        close(fd);
        fd = -1;
        if (sink != 1 && close(sink) != 0) {
            sink = 1;
            err = sysError("cannot write to " + target);
            return false;
        }
        sink = 1;
        return true;
    }
    /* Flushed before it replaces an older file, so that a crash leaves
       the old or the new one; a new name risks nothing. */
    if (replacing && fsync(fd) != 0) {
        err = sysError("cannot write the output");
        return false;
    }
    int c = close(fd);
    fd = -1;
    if (c != 0) {
        err = sysError("cannot write the output");
        return false;
    }
    int r = noClobber ? renameNoReplace(scratch.c_str(), final.c_str())
                      : rename(scratch.c_str(), final.c_str());
    if (r != 0) {
        err = errno == EEXIST ? "the output " + target + " appeared meanwhile, left alone (--no-clobber)"
                              : sysError("cannot put the output in place");
        return false;
    }
    release();
    scratch.clear();
    return true;
}

void Output::abandon()
{
    if (sink != 1) {
        close(sink);
        sink = 1;
    }
    if (fd >= 0) {
        close(fd);
        fd = -1;
    }
    if (!scratch.empty()) {
        if (unlink(scratch.c_str()) != 0 && errno != ENOENT)
            report(scratch, sysError("cannot remove the scratch file"));
        release();
        scratch.clear();
    }
}

}  // namespace wvetool
