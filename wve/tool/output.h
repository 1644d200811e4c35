/* wve: an output written as a scratch file and renamed into place, and
   the signals that remove the pending scratch files. */
#ifndef WVE_OUTPUT_H
#define WVE_OUTPUT_H

#include <csignal>
#include <cstddef>
#include <cstdint>
#include <string>
#include <sys/stat.h>
#include <sys/types.h>
#include <vector>

namespace wvetool {

/* The output file: written as a scratch file in the target's directory
   and put under the target's name when it is complete; to standard
   output, or to a device or FIFO under the target's name, through a
   scratch file that is removed at once. A symbolic link under the name
   is written through: the file at the end of its chain is replaced, in
   its directory, when every link of the chain is found the same at the
   end; a link of another user in a sticky directory that everyone may
   write is not followed, unless that directory's owner made it. The
   directories are held from the start, so the final rename happens in
   the directory found then. A read-only file is not replaced unless
   forced. A file that is replaced keeps its permissions (and owner and
   group where the process may set them), and the new file is on the
   disk before it takes the old one's place. Signals that end the run
   remove the scratch file first. */
class Output {
public:
    Output() = default;
    Output(const Output &) = delete;
    Output &operator=(const Output &) = delete;
    ~Output() { abandon(); }

    /* Starts an output for target ("-": standard output). noClobber: an
       existing target is left alone and refused, now and at the end.
       force: a read-only target is replaced. */
    bool open(const std::string &target, bool noClobber, std::string &err, bool force = false);
    /* The checks of open alone, nothing made: for a command that does
       its work before it opens its output. */
    static bool check(const std::string &target, bool noClobber, bool force, std::string &err);
    bool write(const void *p, size_t n, std::string &err);
    bool pwrite(const void *p, size_t n, uint64_t at, std::string &err);
    /* Closes the scratch file and puts it in place (or copies it out). */
    bool finish(std::string &err);
    /* Removes the scratch file, if any; a scratch file that cannot be
       removed is reported. */
    void abandon();
    /* A file of no name, for what the output is made from, in the
       directory the scratch file is in (in scratchDirectory() for
       standard output, a device or a FIFO), so that it takes the space
       the output will and nothing can leave it behind: its descriptor,
       or -1 with err. After open. */
    int unnamedBeside(std::string &err) const;

private:
    struct Link {
        dev_t dev;
        ino_t ino;
        std::string text;
    };
    std::string target, scratch, final;   /* final: the file renamed onto (a link's target), for messages */
    bool toStdout = false, noClobber = false;   /* toStdout: written out through sink */
    bool replacing = false;                     /* an older file is replaced: flushed first */
    bool exists = false;                        /* st: the file at the end of the chain */
    struct stat st {};
    /* The chain from target to its file: dirs[i] holds names[i], which
       is links[i] for each link; the last is the file's own entry, and
       the scratch file is made beside it. */
    std::vector<int> dirs;
    std::vector<std::string> names;
    std::vector<Link> links;
    int fd = -1, sink = 1;
    void *slotUsed = nullptr;   /* the place where a signal finds the scratch file */
    void release();
    bool inspect(const std::string &target, bool noClobber, bool force, std::string &err);
    bool sameChain() const;
    std::string dirShown() const;
    void closeDirs();
};

/* Whether two paths name one file (by any name or link). */
bool sameFile(const std::string &a, const std::string &b);

/* Installs the handlers that remove every pending scratch file on each
   signal that ends a process (those ignored at the start stay ignored)
   and then end the run by that signal; ignores SIGXFSZ, so that a write
   past the file size limit fails and is reported. */
void catchSignals();

/* Places for the pending scratch files of threads 1 .. threads besides
   the calling one (0), made before those threads start and while no
   scratch file is pending; each thread names its own (useScratchSlot). */
void reserveScratchSlots(size_t threads);
void useScratchSlot(size_t slot);

/* The signals whose default ends the process and that a handler can
   catch. */
void endingSignals(sigset_t &set);

/* Whether target ("-": standard output) is a terminal, which takes no
   binary output. */
bool isTerminal(const std::string &target);

/* Whether target is made as a file: not standard output ("-"), nor a
   device or FIFO under the name. */
bool plainTarget(const std::string &target);

}  // namespace wvetool

#endif
