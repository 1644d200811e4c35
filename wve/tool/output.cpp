/* The output file: a scratch file first, put under its name when complete. */
#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "io.h"
#include "output.h"
#include "tool.h"

namespace wvetool {

namespace {

/* The scratch files a signal must remove: one place per thread that may
   make an output, each a fixed copy of its name and the directory it is
   in (held open while the file is pending), which the handler can read
   at any moment. A place being filled (kMaking) is waited for by
   the handler, which first says that the run is ending: a thread that
   sees this after it has claimed its place makes no file. The handler
   runs on the one thread that takes the ending signals, never on one
   filling its place (that thread has them blocked meanwhile, or always). */
enum { kFree, kMaking, kPending };

struct Slot {
    std::atomic<int> state{kFree};
    int dir = AT_FDCWD;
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
            unlinkat(s.dir, s.path, 0);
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
int renameNoReplace(int dir, const char *from, const char *to)
{
#ifdef RENAME_NOREPLACE
    if (renameat2(dir, from, dir, to, RENAME_NOREPLACE) == 0)
        return 0;
    if (errno != EINVAL && errno != ENOSYS)
        return -1;
#endif
    if (linkat(dir, from, dir, to, 0) != 0)   /* a file system without the flag */
        return -1;
    unlinkat(dir, from, 0);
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

namespace {

/* Opens the directory of path's last component, relative to at, and
   gives that component in base; -1 with errno when it cannot. */
int openDirOf(int at, const std::string &path, std::string &base)
{
    const size_t slash = path.rfind('/');
    base = slash == std::string::npos ? path : path.substr(slash + 1);
    const std::string dir = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    return openat(at, dir.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
}

/* The text of the link name in dir; false with errno when it cannot be read. */
bool linkText(int dir, const std::string &name, std::string &text)
{
    std::vector<char> b(256);
    for (;;) {
        ssize_t n = readlinkat(dir, name.c_str(), b.data(), b.size());
        if (n < 0)
            return false;
        if ((size_t)n < b.size()) {
            text.assign(b.data(), (size_t)n);
            return true;
        }
        b.resize(b.size() * 2);
    }
}

/* Whether a link in dir may be followed: in a sticky directory that
   everyone may write, only a link of the user's own or of the
   directory's owner, whatever the kernel's own setting says. */
bool safeLink(int dir, const struct stat &link)
{
    struct stat d;
    if (fstat(dir, &d) != 0)
        return false;
    if (!(d.st_mode & S_ISVTX) || !(d.st_mode & S_IWOTH))
        return true;
    return link.st_uid == geteuid() || link.st_uid == d.st_uid;
}

/* Whether the user may not write the file name in dir: for root, whose
   writes nothing refuses, the owner's write bit says. */
bool readOnly(int dir, const std::string &name, const struct stat &st)
{
    if (geteuid() == 0)
        return !(st.st_mode & S_IWUSR);
    return faccessat(dir, name.c_str(), W_OK, AT_EACCESS) != 0 && errno == EACCES;
}

/* Makes a new file of a unique name beginning with prefix in dir, as
   mkstemp does; its descriptor and name, or -1 with errno. */
int makeScratch(int dir, const std::string &prefix, std::string &name)
{
    static const char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    static std::atomic<uint64_t> count{0};
    struct timespec ts;
    clock_gettime(CLOCK_REALTIME, &ts);
    uint64_t v = ((uint64_t)ts.tv_nsec << 16) ^ (uint64_t)ts.tv_sec ^ ((uint64_t)getpid() << 40);
    for (int tries = 0; tries < 1000; tries++) {
        v = v * 6364136223846793005ull + 1442695040888963407ull + count.fetch_add(1);
        uint64_t r = v >> 16;
        name = prefix;
        for (int i = 0; i < 6; i++, r /= 62)
            name += kLetters[r % 62];
        int fd = openat(dir, name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    errno = EEXIST;
    return -1;
}

}  // namespace

void Output::closeDirs()
{
    for (int d : dirs)
        close(d);
    dirs.clear();
    names.clear();
    links.clear();
}

bool Output::inspect(const std::string &path, bool keep, bool force, std::string &err)
{
    closeDirs();
    target = final = path;
    noClobber = keep;
    toStdout = path == "-";
    exists = false;
    if (toStdout)
        return true;
    std::string base;
    int d = openDirOf(AT_FDCWD, path, base);
    if (d < 0) {
        err = sysError("cannot create a file in " + dirShown());
        return false;
    }
    dirs.push_back(d);
    names.push_back(base);
    /* Written through a link, as cp does: the file at the end of its
       chain is the one made, and a link to nothing is refused. Each link
       is taken as it is now, and found the same again at the end. */
    for (int hop = 0;; hop++) {
        if (fstatat(d, base.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
            if (links.empty())
                return true;   /* a new file, or one that the create finds the fault of */
            err = errno == ENOENT ? "the output " + path + " is a symbolic link to nothing; not written through it"
                                  : sysError("cannot follow the link " + path);
            return false;
        }
        if (hop == 0 && noClobber) {
            err = "the output " + path + " exists, left alone (--no-clobber)";
            return false;
        }
        if (!S_ISLNK(st.st_mode))
            break;
        if (!safeLink(d, st)) {
            err = "the output " + path + " leads through " +
                  (links.empty() ? std::string("a symbolic link") : "the symbolic link " + base) +
                  " of another user in a directory everyone may write; not followed";
            return false;
        }
        std::string text;
        if (hop == 40) {
            errno = ELOOP;
            err = sysError("cannot follow the link " + path);
            return false;
        }
        if (!linkText(d, base, text)) {
            err = sysError("cannot follow the link " + path);
            return false;
        }
        links.push_back({st.st_dev, st.st_ino, text});
        d = openDirOf(d, text, base);
        if (d < 0 || base.empty() || base == "." || base == "..") {
            if (d >= 0) {
                close(d);
                errno = EISDIR;
            }
            err = errno == ENOENT ? "the output " + path + " is a symbolic link to nothing; not written through it"
                                  : sysError("cannot follow the link " + path);
            return false;
        }
        dirs.push_back(d);
        names.push_back(base);
    }
    exists = true;
    if (!links.empty()) {
        std::string real = path;
        if (resolvePath(real))
            final = real;
    }
    if (S_ISREG(st.st_mode) && !force && readOnly(d, base, st)) {
        err = "the output " + path + " is read-only, left alone (--force replaces it)";
        return false;
    }
    return true;
}

bool Output::check(const std::string &path, bool noClobber, bool force, std::string &err)
{
    Output o;
    return o.inspect(path, noClobber, force, err);
}

std::string Output::dirShown() const
{
    size_t slash = final.rfind('/');
    return slash == std::string::npos ? std::string(".") : final.substr(0, slash + 1);
}

bool Output::open(const std::string &path, bool keep, std::string &err, bool force)
{
    replacing = false;
    if (!inspect(path, keep, force, err))
        return false;
    /* A device or a FIFO under the name is written as it is, never
       replaced by a file: like standard output. */
    if (!toStdout && exists && !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode)) {
        sink = openat(dirs.back(), names.back().c_str(), O_WRONLY | O_NOCTTY | O_NOFOLLOW | O_CLOEXEC);
        if (sink < 0) {
            sink = 1;
            err = sysError("cannot open " + path);
            return false;
        }
        toStdout = true;
    }
    const bool old = !toStdout && exists && S_ISREG(st.st_mode);
    /* The scratch file's name says what it is. */
    std::string base = toStdout ? "wve" : names.back();
    if (base.size() > 200)
        base = "wve";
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
    int unlinked = 0;
    std::string shown;
    if (toStdout) {   /* nothing to leave behind */
        shown = scratchDirectory() + "/";
        std::string tmpl = shown + base + ".wve-partial-XXXXXX";
        std::vector<char> name(tmpl.begin(), tmpl.end());
        name.push_back('\0');
        fd = mkstemp(name.data());
        if (fd >= 0) {
            scratch = name.data();
            unlinked = unlink(scratch.c_str()) == 0 ? 0 : errno;
        }
    } else {
        shown = dirShown();
        std::string name;
        fd = makeScratch(dirs.back(), base + ".wve-partial-", name);
        if (fd >= 0) {
            scratch = name;
            if (scratch.size() < sizeof slot.path) {
                std::memcpy(slot.path, scratch.c_str(), scratch.size() + 1);
                slot.dir = dirs.back();
                slotUsed = &slot;
            }
        }
    }
    slot.state.store(slotUsed ? kPending : kFree);
    pthread_sigmask(SIG_SETMASK, &was, nullptr);
    if (fd < 0) {
        err = sysError("cannot create a file in " + shown);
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

/* Whether the links under the output's name are those that open
   followed, and no link has come to stand at the end of the chain. */
bool Output::sameChain() const
{
    struct stat now;
    for (size_t i = 0; i < links.size(); i++) {
        std::string text;
        if (fstatat(dirs[i], names[i].c_str(), &now, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISLNK(now.st_mode) ||
            now.st_dev != links[i].dev || now.st_ino != links[i].ino || !linkText(dirs[i], names[i], text) ||
            text != links[i].text)
            return false;
    }
    return fstatat(dirs.back(), names.back().c_str(), &now, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISLNK(now.st_mode);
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
            const ssize_t n = readSome(fd, buf, sizeof buf);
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
    /* The rename happens in the directory that open found the file's
       name in, held since: a directory moved or a link put under a
       name meanwhile cannot send it elsewhere. */
    if (!sameChain()) {
        err = "the output " + target + " has become " +
              (links.empty() ? "a symbolic link" : "another symbolic link") + " meanwhile; not replaced";
        return false;
    }
    const int at = dirs.back();
    const char *name = names.back().c_str();
    int r = noClobber ? renameNoReplace(at, scratch.c_str(), name) : renameat(at, scratch.c_str(), at, name);
    if (r != 0) {
        err = errno == EEXIST ? "the output " + target + " appeared meanwhile, left alone (--no-clobber)"
                              : sysError("cannot put the output in place");
        return false;
    }
    release();
    scratch.clear();
    closeDirs();
    return true;
}

int Output::unnamedBeside(std::string &err) const
{
    const bool beside = !toStdout && !dirs.empty();
    const std::string shown = beside ? dirShown() : scratchDirectory() + "/";
    int dir = beside ? dirs.back() : ::open(shown.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    int fd = -1;
    if (dir >= 0) {
#ifdef O_TMPFILE
        fd = openat(dir, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
#endif
        if (fd < 0) {
            /* A file system without unnamed files: a name removed at once,
               no signal between. */
            sigset_t all, was;
            endingSignals(all);
            pthread_sigmask(SIG_BLOCK, &all, &was);
            std::string name;
            fd = makeScratch(dir, "wve-spool-", name);
            if (fd >= 0 && unlinkat(dir, name.c_str(), 0) != 0) {
                const int e = errno;
                close(fd);
                fd = -1;
                errno = e;
            }
            pthread_sigmask(SIG_SETMASK, &was, nullptr);
        }
    }
    if (fd < 0)
        err = sysError("cannot create a file in " + shown);
    if (dir >= 0 && !beside) {
        const int e = errno;
        close(dir);
        errno = e;
    }
    return fd;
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
        if (unlinkat(dirs.back(), scratch.c_str(), 0) != 0 && errno != ENOENT)
            fileError(dirShown() + scratch, sysError("cannot remove the scratch file"));
        release();
        scratch.clear();
    }
    closeDirs();
}

}  // namespace wvetool
