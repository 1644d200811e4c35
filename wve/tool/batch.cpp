/* Batches: threads over the per-file code, the text in the input order. */
#include "batch.h"
#include "numbers.h"
#include "options.h"
#include "output.h"

#include <dirent.h>
#include <malloc.h>
#include <sched.h>
#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <csignal>
#include <cstdlib>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

namespace wvetool {

namespace {

/* What one file said, in the order it said it; a flush of its stream
   where flush is set. */
struct Words {
    FILE *f;
    std::string text;
    bool flush;
};
using Said = std::vector<Words>;

thread_local Said *kept = nullptr;   /* the file this thread works on, in a batch */

std::atomic<int> firstStdoutError{0};

void writeText(FILE *f, const std::string &text, bool flush)
{
    const int r = flush ? std::fflush(f) : std::fputs(text.c_str(), f);
    int none = 0;
    if (r == EOF && f == stdout && errno)
        firstStdoutError.compare_exchange_strong(none, errno);
}

void writeSaid(const Said &s)
{
    for (auto &w : s)
        writeText(w.f, w.text, w.flush);
}

/* The descriptors one job may hold at once: its input, its scratch
   output, the output's directory, and one for a short look at a file. */
constexpr rlim_t kDescriptorsPerJob = 4;

/* The jobs that may run at once within the descriptors the process may
   still open (RLIMIT_NOFILE less those it holds), the calling thread's
   own share kept back, so that no job fails for want of one; at least 1. */
unsigned descriptorBound()
{
    struct rlimit rl;
    if (getrlimit(RLIMIT_NOFILE, &rl) != 0 || rl.rlim_cur == RLIM_INFINITY)
        return kMaxJobs;
    rlim_t held = 3;
    if (DIR *d = opendir("/proc/self/fd")) {
        held = 0;
        while (const dirent *e = readdir(d))
            held += e->d_name[0] != '.';
        closedir(d);
        held = held ? held - 1 : 0;   /* the listing's own */
    }
    const rlim_t left = rl.rlim_cur > held ? rl.rlim_cur - held : 0;
    const rlim_t jobs = left / kDescriptorsPerJob;
    return jobs <= 2 ? 1u : jobs - 1 >= kMaxJobs ? (unsigned)kMaxJobs : (unsigned)(jobs - 1);
}

}  // namespace

unsigned processors()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0)
        return (unsigned)CPU_COUNT(&set);
    long n = sysconf(_SC_NPROCESSORS_ONLN);
    return n > 0 ? (unsigned)n : 1;
}

bool jobsOption(const char *cmd, const Args &a, unsigned &jobs)
{
    const std::string *v = a.last("jobs");
    if (!v) {
        jobs = processors();
        if (jobs > kMaxJobs)
            jobs = kMaxJobs;
        return true;
    }
    uint64_t n = 0;
    std::string err;
    if (!parseWhole("-j", *v, {"a number of jobs", 1, kMaxJobs}, n, err)) {
        usageError(cmd, err);
        return false;
    }
    jobs = (unsigned)n;
    return true;
}

void say(FILE *f, const std::string &text)
{
    if (kept)
        kept->push_back({f, text, false});
    else
        writeText(f, text, false);
}

void sayFlush(FILE *f)
{
    if (kept)
        kept->push_back({f, std::string(), true});
    else
        writeText(f, std::string(), true);
}

int stdoutWriteError() { return firstStdoutError.load(); }

void runBatch(size_t n, unsigned jobs, const std::function<bool(size_t)> &serial,
              const std::function<void(size_t)> &job)
{
    /* What one file frees is kept for the next: given back to the system
       and faulted in again, it costs a short file more than its
       conversion does, and the faults of several threads wait on each
       other. */
#if defined(M_TRIM_THRESHOLD) && defined(M_MMAP_THRESHOLD)
    if (n > 1) {
        mallopt(M_MMAP_THRESHOLD, 8 << 20);
        mallopt(M_TRIM_THRESHOLD, 32 << 20);
    }
#endif
    size_t parallel = 0;
    for (size_t i = 0; i < n; i++)
        parallel += !serial(i);
    if (jobs > parallel)
        jobs = (unsigned)parallel;
    if (jobs > 1)
        jobs = std::min(jobs, descriptorBound());
    if (jobs <= 1) {
        for (size_t i = 0; i < n; i++)
            job(i);
        return;
    }

    std::vector<Said> said(n);
    std::vector<char> done(n, 0);
    std::mutex m;
    std::condition_variable cv;
    std::atomic<size_t> next{0};
    auto work = [&](size_t slot) {
        useScratchSlot(slot);
        for (;;) {
            size_t i = next.fetch_add(1);
            if (i >= n)
                break;
            if (serial(i))
                continue;
            kept = &said[i];
            job(i);
            kept = nullptr;
            std::lock_guard<std::mutex> g(m);
            done[i] = 1;
            cv.notify_one();
        }
    };

    /* The workers never take a signal that ends the run: this thread
       does, and its handler waits for no scratch file of theirs to be
       half made. */
    reserveScratchSlots(jobs);
    sigset_t ending, was;
    endingSignals(ending);
    pthread_sigmask(SIG_BLOCK, &ending, &was);
    std::vector<std::thread> workers;
    try {
        for (unsigned k = 0; k < jobs; k++)
            workers.emplace_back(work, (size_t)k + 1);
    } catch (const std::system_error &) {
        /* fewer threads than asked; with none, this one does it all */
    }
    pthread_sigmask(SIG_SETMASK, &was, nullptr);
    if (workers.empty()) {
        for (size_t i = 0; i < n; i++)
            job(i);
        return;
    }

    for (size_t i = 0; i < n; i++) {
        if (serial(i)) {
            job(i);
            continue;
        }
        {
            std::unique_lock<std::mutex> g(m);
            cv.wait(g, [&] { return done[i] != 0; });
        }
        writeSaid(said[i]);
        Said().swap(said[i]);
    }
    for (auto &t : workers)
        t.join();
}

}  // namespace wvetool
