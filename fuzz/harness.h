/* What the fuzz targets of the host's names, the conversion core and the
   companion tool share: the check of an invariant, a work directory of
   the fuzzing process, the listing of a directory. */
#ifndef FUZZ_HARNESS_H
#define FUZZ_HARNESS_H

#include <dirent.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>
#include <string>
#include <vector>

/* A broken invariant: named on standard error (shown when the input is
   run again), then the abort the fuzzer catches. */
[[noreturn]] inline void fuzzBroken(const char *file, int line, const char *what)
{
    fprintf(stderr, "%s:%d: check failed: %s\n", file, line, what);
    abort();
}
#define check(c) ((c) ? (void)0 : fuzzBroken(__FILE__, __LINE__, #c))

/* A new directory named tag and the process's number, in a memory file
   system where there is one (every input becomes files there); its path,
   which stays short. */
inline std::string fuzzWorkDir(const char *tag)
{
    const char *base = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
    char t[64];
    snprintf(t, sizeof t, "%s/%s%06ld", base, tag, (long)getpid() % 1000000);
    mkdir(t, 0700);
    return t;
}

/* The signals of the fuzzing process, kept while a command of the tool
   runs. The tool takes over every signal that ends a run and is not
   ignored (among them SIGALRM, the fuzzer's own timer, which may come to
   any of the fuzzer's threads), and gives them back to no one: those the
   fuzzer handles are ignored meanwhile, so the tool leaves them alone,
   and every one is given back afterwards. */
class FuzzSignals {
public:
    FuzzSignals()
    {
        for (int s = 1; s < NSIG; s++)
            kept_[s] = sigaction(s, nullptr, &saved_[s]) == 0;
        for (int s : {SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF,
                      SIGXCPU, SIGXFSZ, SIGPIPE})
            if (kept_[s] && saved_[s].sa_handler != SIG_DFL && saved_[s].sa_handler != SIG_IGN)
                signal(s, SIG_IGN);
    }
    ~FuzzSignals()
    {
        for (int s = 1; s < NSIG; s++)
            if (kept_[s])
                sigaction(s, &saved_[s], nullptr);
    }
    FuzzSignals(const FuzzSignals &) = delete;
    FuzzSignals &operator=(const FuzzSignals &) = delete;

private:
    struct sigaction saved_[NSIG];
    bool kept_[NSIG] = {};
};

/* The names in directory dir, "." and ".." left out. */
inline std::vector<std::string> fuzzEntries(const std::string &dir)
{
    std::vector<std::string> names;
    DIR *d = opendir(dir.c_str());
    check(d != nullptr);
    while (struct dirent *e = readdir(d))
        if (strcmp(e->d_name, ".") != 0 && strcmp(e->d_name, "..") != 0)
            names.push_back(e->d_name);
    closedir(d);
    return names;
}

#endif
