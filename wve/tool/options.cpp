/* wve: the option parser, the start of a command and its usage errors. */
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

#include "options.h"
#include "text.h"
#include "tool.h"

namespace wvetool {

// Splits a command's arguments into options and names, and reports usage errors. beginCommand adds
// the help option, has parseArgs read from argv[2] on, and then decides whether the command goes
// on. parseArgs stores options in the order given and under their long names, whichever form was
// typed, so has and last search by long name alone. By the time kUsage reaches a command, the
// message has been printed.
int usageError(const char *cmd, const std::string &message)
{
    // A null cmd gives "Try 'wve --help'.", and "info" gives "Try 'wve info --help'.".
    std::fprintf(stderr, "wve: %s\nTry 'wve %s%s--help'.\n", shown(message).c_str(), cmd ? cmd : "",
                 cmd ? " " : "");
    return kUsage;
}

bool Args::has(const std::string &name) const { return last(name) != nullptr; }

// The search runs to the end, so the last of a repeated option wins. Null means not given; a given
// option without a value yields an empty string. The pointer is into opts and may dangle once opts
// grows.
const std::string *Args::last(const std::string &name) const
{
    const std::string *v = nullptr;
    for (auto &o : opts)
        if (o.first == name)
            v = &o.second;
    return v;
}

bool parseArgs(const char *cmd, const std::vector<OptSpec> &specs, int argc, char **argv,
               int first, Args &out)
{
    bool names = false;

    for (int i = first; i < argc; i++) {
        std::string a = argv[i];
        // Tested ahead of "--", so that after a first "--" a second one is a name.
        if (names || a == "-" || a.size() < 2 || a[0] != '-') {
            out.names.push_back(a);
            continue;
        }
        if (a == "--") {
            names = true;
            continue;
        }
        if (a[1] == '-') {   /* --long or --long=value */
            size_t eq = a.find('=');
            // For "--out=a=b" eq is 5, so the key is the 3 characters "out" and the value "a=b".
            std::string key = a.substr(2, eq == std::string::npos ? std::string::npos : eq - 2);
            const OptSpec *s = nullptr;
            for (auto &sp : specs)
                if (key == sp.longName)
                    s = &sp;
            if (!s)
                return usageError(cmd, "unknown option '--" + key + "'"), false;
            if (!s->value) {
                if (eq != std::string::npos)
                    return usageError(cmd, "option '--" + key + "' takes no value"), false;
                out.opts.push_back({key, ""});
            } else if (eq != std::string::npos) {
                out.opts.push_back({key, a.substr(eq + 1)});
            } else if (i + 1 < argc) {
                // The next argument is the value whatever it looks like, even "--" or "-x".
                out.opts.push_back({key, argv[++i]});
            } else {
                return usageError(cmd, "option '--" + key + "' needs a value"), false;
            }
            continue;
        }
        for (size_t k = 1; k < a.size(); k++) {   /* -abc, -oFILE, -o FILE */
            const OptSpec *s = nullptr;
            for (auto &sp : specs)
                if (sp.shortName && sp.shortName == a[k])
                    s = &sp;
            if (!s)
                return usageError(cmd, std::string("unknown option '-") + a[k] + "'"), false;
            if (!s->value) {
                out.opts.push_back({s->longName, ""});
                continue;
            }
            // With a flag a and an o that takes a value, "-aoFILE" gives a, then o with "FILE";
            // the break keeps the value's letters from being read as options.
            if (k + 1 < a.size())
                out.opts.push_back({s->longName, a.substr(k + 1)});
            else if (i + 1 < argc)
                out.opts.push_back({s->longName, argv[++i]});
            else
                return usageError(cmd, std::string("option '-") + a[k] + "' needs a value"), false;
            break;
        }
    }
    return true;
}

int beginCommand(const char *cmd, std::vector<OptSpec> specs, const char *help, int argc, char **argv,
                 Args &out)
{
    specs.push_back({'h', "help", false});
    if (!parseArgs(cmd, specs, argc, argv, 2, out))
        return kUsage;
    // Looked at after the parse, so an unknown option beside --help is still an error, and before
    // the names, so --help needs none.
    if (out.has("help")) {
        std::fputs(help, stdout);
        return kOk;
    }
    if (out.names.empty() && !out.has("manifest"))   /* a manifest names the files itself */
        return usageError(cmd, "no file given");
    return kGoOn;
}

}  // namespace wvetool
