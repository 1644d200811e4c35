/* What the fuzz targets of the host's names, the conversion core and the
   companion tool share: the check of an invariant, a work directory of
   the fuzzing process, the listing of a directory. */
#ifndef FUZZ_HARNESS_H
#define FUZZ_HARNESS_H

#include <dirent.h>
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
