/* Batches: the files of one command worked on by several threads, what
   each file prints given out in the order of the command line. */
#ifndef WVE_BATCH_H
#define WVE_BATCH_H

#include <cstddef>
#include <cstdio>
#include <functional>
#include <string>

#include "options.h"

namespace wvetool {

/* The most jobs -j takes. */
enum { kMaxJobs = 1024 };

/* The processors this process may run on (its affinity), at least 1. */
unsigned processors();

/* The -j option of a command's line in a (default: processors()); false
   with the usage error printed (rc kUsage) when it is not a number of
   jobs. */
bool jobsOption(const char *cmd, const Args &a, unsigned &jobs);

/* Text for standard output or standard error (f) from the file that the
   calling thread works on: kept with that file's other text until every
   file before it is done, or written at once outside a batch. */
void say(FILE *f, const std::string &text);
/* The same for a flush of f. */
void sayFlush(FILE *f);

/* The reason (errno) for the first write or flush of standard output by
   say or sayFlush that failed, 0 when none did: a later close of a
   stream that failed earlier no longer knows it. */
int stdoutWriteError();

/* Works on files 0 .. n-1: job(i) for each, on up to jobs threads. The
   text each job says goes out whole and in the order of i, as one job
   after another gives it. A job for which serial(i) holds (one on
   standard input or output, or on a device) runs on the calling thread
   at its turn, after everything said before it and before anything
   said after it. The signals that end the run are taken by the calling
   thread only; no scratch file may be pending when it starts, unless
   reserveScratchSlots(jobs) was called before it was made. */
void runBatch(size_t n, unsigned jobs, const std::function<bool(size_t)> &serial,
              const std::function<void(size_t)> &job);

}  // namespace wvetool

#endif
