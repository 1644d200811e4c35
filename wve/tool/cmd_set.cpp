/* wve set: a .WVE file's repeat count and silence changed in its header,
   every other byte kept. */
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/header.h"
#include "commands.h"
#include "io.h"
#include "numbers.h"
#include "options.h"
#include "output.h"
#include "text.h"
#include "tool.h"
#include "wvefile.h"

using namespace wvecore;

namespace wvetool {

namespace {

// Changes two header fields by writing a whole new copy of each file. cmdSet turns the options
// into two optional values and runs setOne once per name; setOne checks the old file, lays four
// new bytes into its header, streams what follows the header into an Output and lets finish
// complete it. A name that fails is reported and the loop goes on, so one bad file turns the exit
// code to kFailed while the others are still changed.
const char kSetHelp[] =
    "Usage: wve set [-r N] [-s N] FILE.WVE...\n"
    "Changes the repeat count and the silence in the header of .WVE files;\n"
    "every other byte stays as it is. Each file is replaced as wve convert\n"
    "replaces its outputs: written anew beside it and renamed into place.\n"
    "A file whose samples end before the count its header declares, or that\n"
    "holds bytes after them, and a read-only file are left alone unless\n"
    "--force says.\n"
    "\n"
    "  -r, --repeat N      repeat count, 0 to 65535 (0 is 1)\n"
    "  -s, --silence N     silence after each playing, in 1/32 s, 0 to 65535\n"
    "  -f, --force         change a truncated file, one with bytes after its\n"
    "                      samples, and a read-only file too\n"
    "  -q, --quiet         no line per file\n"
    "  --help              this text\n"
    "\n"
    "Exit codes: 0 every file changed, 1 usage error, 2 some file not changed.\n";

// A null repeats or silence leaves that field as the file has it. h is filled in once the checks
// have passed, and cmdSet prints from it after a true return.
bool setOne(const std::string &path, const uint16_t *repeats, const uint16_t *silence, bool force, SndFile &h,
            std::string &err)
{
    const int fd = open(path.c_str(), O_RDONLY);
    struct stat st;
    if (fd < 0 || fstat(fd, &st) != 0) {
        err = problemText(FileProblem::CannotRead, std::strerror(errno));
        if (fd >= 0)
            close(fd);
        return false;
    }
    // From here every return closes fd by itself. The failure above closes by hand, because there
    // fd may be -1.
    struct Closer {
        int fd;
        ~Closer() { close(fd); }
    } closer{fd};
    if (!S_ISREG(st.st_mode)) {
        err = "not a regular file";
        return false;
    }
    WveFile w;
    if (!readWve(fd, false, false, w)) {
        err = problemText(FileProblem::CannotRead, std::strerror(errno));
        return false;
    }
    bool header = false;
    const std::vector<std::string> problems = headerProblems(w, header);
    // These two problems stop the change even with --force: without a header of the known version
    // there are no fields to set.
    if (!header || (w.bad & kBadVersion)) {
        err = problems.front();
        return false;
    }
    if (!force && !problems.empty()) {   /* truncated, or bytes after the samples */
        err = problems.front() + " (--force changes it anyway)";
        return false;
    }
    h = w.h;
    if (repeats)
        h.Repeats = *repeats;
    if (silence)
        h.SilenceInTicks = *silence;
    /* Only the two fields change: the rest of the header as it was. */
    uint8_t nb[kHeaderSize];
    putHeader(h, nb);
    // putHeader has encoded all of h; the raw bytes laid over 0 to 21 and from 26 on leave just
    // bytes 22 to 25, the two 16-bit fields, from the new values.
    std::memcpy(nb, w.raw, 22);
    std::memcpy(nb + 26, w.raw + 26, kHeaderSize - 26);
    Output out;
    if (!out.open(path, false, err, force) || !out.write(nb, sizeof nb, err))
        return false;
    static uint8_t buf[1 << 16];
    // The copy starts right behind the header and runs to the end of the file, not to the declared
    // count, so with --force bytes after the samples are kept too. A short read is harmless, since
    // at moves by what was read.
    for (off_t at = kHeaderSize;;) {
        const ssize_t n = preadSome(fd, buf, sizeof buf, (uint64_t)at);
        if (n < 0) {
            err = problemText(FileProblem::ReadFailed, std::strerror(errno));
            return false;
        }
        if (n == 0)
            break;
        if (!out.write(buf, (size_t)n, err))
            return false;
        at += n;
    }
    return out.finish(err);
}

}  // namespace

int cmdSet(int argc, char **argv)
{
    Args a;
    int rc = beginCommand("set",
                          {{'r', "repeat", true}, {'s', "silence", true}, {'q', "quiet", false}, {'f', "force", false}},
                          kSetHelp, argc, argv, a);
    if (rc >= 0)
        return rc;
    HeaderFields fields;
    if (!headerFieldOptions("set", a, fields))
        return kUsage;
    // A pointer tells an option that was given as 0 from one that was not given. Both point into
    // fields, which outlives the loop.
    const uint16_t *r = fields.repeats ? &*fields.repeats : nullptr, *s = fields.silence ? &*fields.silence : nullptr;
    if (!r && !s)
        return usageError("set", "nothing to set: give -r, -s or both");
    catchSignals();
    rc = kOk;
    for (auto &name : a.names) {
        SndFile h{};
        std::string err;
        if (name == "-")
            err = "set changes a named .WVE file, not standard input";
        // A message already in err, as for "-", skips setOne and goes straight to the report.
        if (!err.empty() || !setOne(name, r, s, a.has("force"), h, err)) {
            fileError(name, err);
            rc = kFailed;
            continue;
        }
        if (!a.has("quiet"))
            std::printf("%s: repeats %u, silence %u/32 s, total time %s seconds\n", shown(name).c_str(), h.Repeats,
                        h.SilenceInTicks, seconds(totalSamples(h)).c_str());
    }
    return rc;
}

}  // namespace wvetool
