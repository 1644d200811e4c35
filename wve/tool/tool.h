/* wve, the companion tool of sndpack: checks, decodes and converts .WVE
   files. Shared declarations of its modules. */
#ifndef WVE_TOOL_H
#define WVE_TOOL_H

#include <csignal>
#include <cstdint>
#include <string>
#include <sys/types.h>
#include <vector>
#include <sys/stat.h>

#include "core/header.h"

namespace wvetool {

/* Exit codes: every file done, a usage error, some file not done. */
enum { kOk = 0, kUsage = 1, kFailed = 2, kGoOn = -1 };

/* "wve: FILE: reason" on standard error, both as shown() shows them. */
void report(const std::string &file, const std::string &reason);

/* s as plain-text output prints a name, or a message that holds one:
   each control character escaped (\t, \n, \r, \a, \b, \f, \v, the others
   and DEL as \xHH), so that no name can end a line or steer a terminal.
   Every other byte is kept. */
std::string shown(const std::string &s);

/* The command line of one command, options anywhere among the names. */
struct OptSpec {
    char shortName;        /* 0: long form only */
    const char *longName;
    bool value;            /* takes a value: -x V, -xV, --long V, --long=V */
};

struct Args {
    std::vector<std::pair<std::string, std::string>> opts;   /* long name, value */
    std::vector<std::string> names;
    bool has(const std::string &name) const;
    const std::string *last(const std::string &name) const;
};

/* Parses argv[first..] by specs; on an unknown option or a missing value
   prints the usage error for cmd and returns false. "--" ends the
   options; "-" alone is a name. */
bool parseArgs(const char *cmd, const std::vector<OptSpec> &specs, int argc, char **argv,
               int first, Args &out);

/* The start of every command: parses its arguments by specs (and --help),
   prints help for --help, and refuses a command line without names.
   Returns kGoOn when the command goes on, else its exit code. */
int beginCommand(const char *cmd, std::vector<OptSpec> specs, const char *help, int argc, char **argv,
                 Args &out);

/* Prints "wve: MESSAGE" and the hint to the command's help; returns kUsage. */
int usageError(const char *cmd, const std::string &message);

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

/* A .WVE file open for reading, its size and its header's checks. */
struct WveFile {
    WveFile() = default;
    WveFile(const WveFile &) = delete;
    WveFile &operator=(const WveFile &) = delete;
    ~WveFile();

    int fd = -1;
    bool own = false;            /* fd is closed with this */
    bool regular = false;        /* a regular file: its size from fstat */
    uint64_t size = 0;           /* bytes in the file */
    bool more = false;           /* a stream held more than its header declares; size stops there */
    wvecore::SndFile h{};        /* the header, when the file holds one */
    unsigned bad = 0;            /* wvecore::checkHeader's bits */
};

/* Checks the header of the file open as fd, which f closes when own. A
   regular file's size is its length; with streams, a file of any other
   kind (a pipe, a device) is read to count its bytes, no further than
   one byte past the samples its header declares (more), else its
   header is not read (bad says kNoHeader). False with errno when
   the file cannot be examined or read. */
bool readWve(int fd, bool own, bool streams, WveFile &f);

/* The same for the file at path; with streams, "-" is standard input.
   False with errno also when it cannot be opened. */
bool openWve(const std::string &path, bool streams, WveFile &f);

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

/* What src holds from where its reading stands copied into an unnamed
   scratch file; -1 with err when it cannot be. */
int spoolStdin(int src, std::string &err);

/* A .WVE file read from a pipe or a device (src) copied into an unnamed
   scratch file: its header, and when that is one, no more than the
   samples it declares. -1 with err when it cannot be, or when src holds
   more than that ("more data than the header declares"). */
int spoolWve(int src, std::string &err);

/* Standard input as a file that can be read at any offset: descriptor
   0 itself when it is a regular file (base: the offset its reading
   stands at), else an unnamed scratch file of what keep (spoolStdin or
   spoolWve) copies of it (base 0), which the caller closes. -1 with err
   when it cannot be. */
int stdinAsFile(int (*keep)(int src, std::string &err), off_t &base, std::string &err);

/* The default output of an input: its path with the extension replaced
   by ext (an extension is a dot after the last slash, not at the start
   of the name). */
std::string replaceExtension(const std::string &path, const std::string &ext);

/* A playing time of n samples at 8000 per second, in seconds, exactly:
   at least two decimals, more when needed ("2.56", "1.024"). */
std::string seconds(uint64_t n);

/* The name part of a path. */
std::string baseName(const std::string &path);

/* s as a JSON string; bytes that are not UTF-8 become U+FFFD. */
std::string json(const std::string &s);

/* The problems of a file that the commands name, each in one wording
   whichever command finds it. */
enum class FileProblem {
    CannotRead,     /* the reason */
    NoHeader,       /* the file's size */
    BadSignature,
    BadVersion,     /* the version found */
    Truncated,      /* the sample bytes there, the samples declared */
    MoreData,       /* a pipe or device past its header's samples */
    Trailing,       /* the bytes past the samples, the samples declared */
    NoDirectory,    /* an output directory that is not one */
    IsTheInput,     /* the output's name */
};

/* The text of p, its marks %1 and %2 replaced by first and second. */
std::string problemText(FileProblem p, const std::string &first = "", const std::string &second = "");

/* What is wrong with f's header and size, in words, as wve info shows
   it; header: whether f.h's fields mean anything (a signature is there). */
std::vector<std::string> headerProblems(const WveFile &f, bool &header);

/* The first of f's problems that keeps its samples from being decoded
   (no header, the signature, the version, truncated); false when there
   is none. */
bool undecodableProblem(const WveFile &f, std::string &why);

int cmdInfo(int argc, char **argv);
int cmdDecode(int argc, char **argv);
int cmdConvert(int argc, char **argv);
int cmdCheck(int argc, char **argv);
int cmdSet(int argc, char **argv);
int cmdReport(int argc, char **argv);

}  // namespace wvetool

#endif
