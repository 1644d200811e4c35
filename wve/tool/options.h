/* wve: the command line of a command, its start and its usage errors. */
#ifndef WVE_OPTIONS_H
#define WVE_OPTIONS_H

#include <string>
#include <utility>
#include <vector>

namespace wvetool {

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
   prints help for --help, and refuses a command line without names
   (unless it gives a --manifest, which names them).
   Returns kGoOn when the command goes on, else its exit code. */
int beginCommand(const char *cmd, std::vector<OptSpec> specs, const char *help, int argc, char **argv,
                 Args &out);

/* Prints "wve: MESSAGE" and the hint to the command's help; returns kUsage. */
int usageError(const char *cmd, const std::string &message);

}  // namespace wvetool

#endif
