/* wve: a run's outputs from its command line, for convert, decode and
   report: -o FILE or DIR, -d DIR, "-", terminals, one input per output,
   not the input itself. */
#include <climits>
#include <sys/stat.h>
#include <unistd.h>

#include "targets.h"

#include "io.h"
#include "options.h"
#include "output.h"
#include "text.h"
#include "tool.h"
#include "wvefile.h"

namespace wvetool {

/* Where output leads: its directory as the file system resolves it (so
   "./a" and "a" meet) and its name, through the links under its name to
   the path at their end, in lower case; and, when that file exists, its
   device and inode. */
static OutputNames::Key outputKey(const std::string &output)
{
    OutputNames::Key k;
    if (output == "-") {
        k.path = output;
        return k;
    }
    std::string path = output;
    for (int hop = 0; hop < 40; hop++) {
        size_t slash = path.rfind('/');
        std::string dir = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
        resolvePath(dir);
        k.path = (dir == "/" ? "" : dir) + "/" + (slash == std::string::npos ? path : path.substr(slash + 1));
        char text[PATH_MAX];
        ssize_t n = readlink(k.path.c_str(), text, sizeof text);
        if (n <= 0 || n == (ssize_t)sizeof text)
            break;
        std::string t(text, (size_t)n);
        path = t[0] == '/' ? t : dir + "/" + t;
    }
    k.path = asciiLower(k.path);
    struct stat st;
    if (stat(output.c_str(), &st) == 0) {
        k.exists = true;
        k.dev = st.st_dev;
        k.ino = st.st_ino;
    }
    return k;
}

bool OutputNames::claim(const std::string &input, const std::string &output, std::string &err)
{
    const Key key = outputKey(output);
    for (auto &s : seen)
        if (s.first.path == key.path ||
            (key.exists && s.first.exists && s.first.dev == key.dev && s.first.ino == key.ino)) {
            err = "its output " + output + " is the output of " + s.second + " too; not done";
            return false;
        }
    seen.push_back({key, input});
    return true;
}

/* Whether an -o names a directory: one that exists, or a name ending in '/'. */
static bool namesDirectory(const std::string &o)
{
    struct stat st;
    return o != "-" && (o.back() == '/' || (stat(o.c_str(), &st) == 0 && S_ISDIR(st.st_mode)));
}

/* Where -o DIR puts an output: the usual name of input (its name with
   ext) in dir. */
static std::string inDir(const std::string &dir, const std::string &input, const std::string &ext)
{
    return replaceExtension((dir.back() == '/' ? dir : dir + "/") + baseName(input), ext);
}

/* Whether dir is a directory that exists; else says so, for the command
   line's usage error. */
static bool existingDir(const std::string &dir)
{
    struct stat st;
    if (stat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
        return true;
    fileError(dir, problemText(FileProblem::NoDirectory));
    return false;
}

int Targets::plan(const char *cmd, const Args &a, const char *ext)
{
    const std::string *out = a.last("output"), *dir = a.last("dir");
    if (out && dir)
        return usageError(cmd, "-o and -d cannot go together");
    if (out && out->empty())
        return usageError(cmd, "-o needs a file name");
    std::string outDir;   /* -o DIR: the outputs in DIR under their usual names */
    if (out && namesDirectory(*out)) {
        outDir = *out;
        out = nullptr;
    }
    if (out && a.names.size() > 1)
        return usageError(cmd, "-o takes one input; -d DIR takes several");
    if ((dir && !existingDir(*dir)) || (!outDir.empty() && !existingDir(outDir)))
        return kUsage;
    named = out != nullptr;
    outputs.clear();
    for (auto &name : a.names) {
        std::string target;
        if (out)
            target = *out;
        else if (!outDir.empty())
            target = name == "-" ? "" : inDir(outDir, name, ext);
        else if (name == "-")
            target = dir ? "" : "-";
        else
            target = replaceExtension(dir ? *dir + "/" + baseName(name) : name, ext);
        if (!target.empty() && isTerminal(target))
            return usageError(cmd, "the output would go to a terminal; use -o FILE or a pipe");
        outputs.push_back(target);
    }
    /* Which inputs may go on: decided from the command line alone, before
       any work starts. */
    refused.assign(a.names.size(), std::string());
    OutputNames claimed;
    for (size_t i = 0; i < a.names.size(); i++)
        if (outputs[i].empty())
            refused[i] = "standard input has no name to make an output name of; use -o";
        else
            claimed.claim(a.names[i], outputs[i], refused[i]);
    return kGoOn;
}

int singleTarget(const char *cmd, const Args &a, const std::string &usual, std::string &target, bool *inDir)
{
    const std::string *o = a.last("output");
    if (o && o->empty())
        return usageError(cmd, "-o needs a file name");
    target = o ? *o : usual;
    const bool dir = namesDirectory(target);
    if (inDir)
        *inDir = dir;
    if (dir) {
        if (!existingDir(target))
            return kUsage;
        target = (target.back() == '/' ? target : target + "/") + usual;
    }
    return kGoOn;
}

bool isTheInput(const std::string &input, const std::string &output, std::string &err)
{
    if (!sameFile(input, output))
        return false;
    err = problemText(FileProblem::IsTheInput, output);
    return true;
}

}  // namespace wvetool
