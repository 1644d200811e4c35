/* wve: a run's outputs as its command line names them. */
#ifndef WVE_TARGETS_H
#define WVE_TARGETS_H

#include <string>
#include <vector>
#include <sys/types.h>

#include "options.h"

namespace wvetool {

/* The outputs of one run, each claimed by its input before any is made:
   no two inputs write one output, whether by one name (compared ignoring
   ASCII case, as the equipment's file systems do) or by two that reach
   one file through links. */
class OutputNames {
public:
    /* False with err naming both inputs when an earlier input claimed
       the output. */
    bool claim(const std::string &input, const std::string &output, std::string &err);

    struct Key {
        std::string path;   /* where the name leads, in lower case */
        bool exists = false;
        dev_t dev = 0;
        ino_t ino = 0;
    };

private:
    std::vector<std::pair<Key, std::string>> seen;   /* key, input */
};

/* The outputs of a command that makes one file of each input, from its
   -o and -d ("output", "dir"): -o FILE the one output of one input ("-":
   standard output); -o DIR (one that exists, or a name ending in '/')
   and -d DIR each input's usual name in DIR; else each input's usual
   name beside it, and standard output for standard input. The usual
   name is the input's with ext in place of its extension. Binary
   outputs: none goes to a terminal. */
struct Targets {
    std::vector<std::string> outputs;   /* for each input; empty: it has none (refused says why) */
    std::vector<std::string> refused;   /* for each input: why it is not worked on, or empty */
    bool named = false;                 /* -o FILE named the output */

    /* Fills the outputs of names, each claimed once (OutputNames).
       Returns kGoOn, or the exit code of a command line that names no
       outputs that can be made, its error printed. */
    int plan(const char *cmd, const Args &a, const char *ext);
};

/* The one output of a command that makes one file of all its inputs:
   -o FILE, -o DIR (usual in it) or usual. Returns kGoOn with target set
   (inDir: whether -o named a directory), or the exit code, its error
   printed. */
int singleTarget(const char *cmd, const Args &a, const std::string &usual, std::string &target,
                 bool *inDir = nullptr);

/* Whether output is the file input, by any name or link; err says so. */
bool isTheInput(const std::string &input, const std::string &output, std::string &err);

}  // namespace wvetool

#endif
