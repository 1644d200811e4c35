/* wve info: the header of each file and its checks. */
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "core/header.h"
#include "commands.h"
#include "options.h"
#include "text.h"
#include "tool.h"
#include "wvefile.h"

using namespace wvecore;

namespace wvetool {

namespace {

// Reads the header of each named file, collects what is wrong with it, and prints the result as
// text or JSON. examine does the reading and fills a Facts without printing; printText or
// printJson then shows it. An empty problem list is what makes a file valid, and a single file
// with problems makes the exit code kFailed while the others are still shown.
const char kInfoHelp[] =
    "Usage: wve info [--json] FILE...\n"
    "Shows the header of each .WVE file (signature, version, samples,\n"
    "silence, repeats), its playing times, and checks it: the signature and\n"
    "version 4111, and a size of exactly 32 + Samples bytes.\n"
    "\n"
    "  --json    one JSON object per line and file: file, valid, problems,\n"
    "            version, samples, silence, repeats, seconds, total_seconds\n"
    "  --help    this text\n"
    "\n"
    "Exit codes: 0 every file valid, 1 usage error, 2 some file not valid\n"
    "or not readable.\n";

// header says whether the fields of h may be shown, and is separate from readable: a file can be
// opened and still have no header to print.
struct Facts {
    bool readable = false, header = false;
    SndFile h{};
    std::vector<std::string> problems;
};

// An unreadable file leaves here with exactly one problem, which cmdInfo relies on when it takes
// problems.front().
Facts examine(const std::string &path)
{
    Facts f;
    WveFile w;
    if (!openWve(path, true, w)) {
        f.problems.push_back(problemText(FileProblem::CannotRead, std::strerror(errno)));
        return f;
    }
    f.readable = true;
    f.h = w.h;
    f.problems = headerProblems(w, f.header);
    return f;
}

// The backslash is escaped as well, so an escape cannot be confused with text from the file: a
// newline byte becomes \x0A, a backslash \x5C.
std::string printable(const char *p, size_t n)
{
    std::string o;
    for (size_t i = 0; i < n; i++) {
        // Where char is signed, a byte above 0x7F would be negative and print as more than two hex
        // digits.
        unsigned char c = (unsigned char)p[i];
        if (c >= 0x20 && c < 0x7F && c != '\\')
            o += (char)c;
        else {
            char e[8];
            std::snprintf(e, sizeof e, "\\x%02X", c);
            o += e;
        }
    }
    return o;
}

// Each object has the same keys whether or not there is a header; without one the figures are
// null. The seconds go in unquoted, as numbers.
void printJson(const std::string &path, const Facts &f)
{
    std::string o = "{\"file\":" + json(path) + ",\"valid\":" + (f.problems.empty() ? "true" : "false") +
                    ",\"problems\":[";
    for (size_t i = 0; i < f.problems.size(); i++)
        o += (i ? "," : "") + json(f.problems[i]);
    o += "]";
    if (f.header)
        o += ",\"version\":" + std::to_string(f.h.Version) + ",\"samples\":" + std::to_string(f.h.Samples) +
             ",\"silence\":" + std::to_string(f.h.SilenceInTicks) + ",\"repeats\":" +
             std::to_string(f.h.Repeats) + ",\"seconds\":" + seconds(singleSamples(f.h)) +
             ",\"total_seconds\":" + seconds(totalSamples(f.h));
    else
        o += ",\"version\":null,\"samples\":null,\"silence\":null,\"repeats\":null,\"seconds\":null,"
             "\"total_seconds\":null";
    std::printf("%s}\n", o.c_str());
}

void printText(const std::string &path, const Facts &f)
{
    std::printf("%s: %s\n", shown(path).c_str(), f.problems.empty() ? "valid" : "NOT VALID");
    if (f.header) {
        const SndFile &h = f.h;
        size_t len = 0;
        // A signature may fill all 16 bytes with no zero at the end, so the length is bounded here
        // and not left to a string function.
        while (len < 16 && h.Signature[len])
            len++;
        std::printf("  signature     %s\n", printable(h.Signature, len).c_str());
        std::printf("  version       %u\n", h.Version);
        std::printf("  samples       %lu\n", (unsigned long)h.Samples);
        std::printf("  silence       %u/32 s\n", h.SilenceInTicks);
        std::printf("  repeats       %u\n", h.Repeats);
        std::printf("  single time   %s seconds\n", seconds(singleSamples(h)).c_str());
        std::printf("  total time    %s seconds\n", seconds(totalSamples(h)).c_str());
    }
    for (auto &p : f.problems)
        std::printf("  problem: %s\n", shown(p).c_str());
}

}  // namespace

int cmdInfo(int argc, char **argv)
{
    Args a;
    int rc = beginCommand("info", {{0, "json", false}}, kInfoHelp, argc, argv, a);
    if (rc >= 0)
        return rc;
    rc = kOk;
    for (auto &name : a.names) {
        Facts f = examine(name);
        // An unreadable file gets an error line and also its usual entry in the output, so a
        // reader of the JSON finds one object per name.
        if (!f.readable)
            fileError(name, f.problems.front());
        if (a.has("json"))
            printJson(name, f);
        else
            printText(name, f);
        if (!f.problems.empty())
            rc = kFailed;
    }
    return rc;
}

}  // namespace wvetool
