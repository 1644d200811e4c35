/* wve, the companion tool of sndpack: checks, decodes and converts .WVE
   files. Shared declarations of its modules. */
#ifndef WVE_TOOL_H
#define WVE_TOOL_H

#include <cstdint>
#include <string>
#include <vector>

#include "header.h"

namespace wvetool {

/* Exit codes: every file done, a usage error, some file not done. */
enum { kOk = 0, kUsage = 1, kFailed = 2, kGoOn = -1 };

/* "wve: FILE: reason" on standard error. */
void report(const std::string &file, const std::string &reason);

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

/* A decimal number 0 .. 65535 (a repeat count or a silence period). */
bool parseWord(const std::string &s, uint16_t &v);

/* The output file: written as a scratch file in the target's directory
   and put under the target's name when it is complete; to standard
   output, or to a device or FIFO under the target's name, through a
   scratch file that is removed at once. Signals that end
   the run remove the scratch file first. */
class Output {
public:
    Output() = default;
    Output(const Output &) = delete;
    Output &operator=(const Output &) = delete;
    ~Output() { abandon(); }

    /* Starts an output for target ("-": standard output). noClobber: an
       existing target is left alone and refused, now and at the end. */
    bool open(const std::string &target, bool noClobber, std::string &err);
    bool write(const void *p, size_t n, std::string &err);
    bool pwrite(const void *p, size_t n, uint64_t at, std::string &err);
    /* Closes the scratch file and puts it in place (or copies it out). */
    bool finish(std::string &err);
    /* Removes the scratch file, if any. */
    void abandon();

private:
    std::string target, scratch;
    bool toStdout = false, noClobber = false;   /* toStdout: written out through sink */
    int fd = -1, sink = 1;
};

/* Whether two paths name one file (by any name or link). */
bool sameFile(const std::string &a, const std::string &b);

/* Installs the handlers that remove the current scratch file on SIGINT,
   SIGTERM and SIGHUP and then end the run by that signal. */
void catchSignals();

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

/* What wve info finds wrong with a file of size bytes that begins with h;
   header: whether h's fields mean anything (a signature is there). */
std::vector<std::string> headerProblems(const wvecore::SndFile &h, uint64_t size, bool &header);

int cmdInfo(int argc, char **argv);
int cmdDecode(int argc, char **argv);
int cmdConvert(int argc, char **argv);
int cmdCheck(int argc, char **argv);
int cmdSet(int argc, char **argv);
int cmdReport(int argc, char **argv);

}  // namespace wvetool

#endif
