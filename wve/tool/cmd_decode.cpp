/* wve decode: a .WVE file's sound as a 16-bit mono 8000 Hz WAV file. */
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/alaw.h"
#include "core/header.h"
#include "core/le.h"
#include "commands.h"
#include "input.h"
#include "io.h"
#include "options.h"
#include "output.h"
#include "targets.h"
#include "text.h"
#include "tool.h"
#include "wvefile.h"

using namespace wvecore;

namespace wvetool {

namespace {

// Turns the A-law bytes after a .WVE header into WAV files, one output per input. cmdDecode reads
// the options, has Targets work out the output names, then runs decodeOne on each pair. decodeOne
// gets the input into a form that can be read by offset, makes every check it can before opening
// the output, then writes the WAV header and the samples. The header goes out first with its final
// sizes, so the sample count worked out beforehand must match what the later loop writes. A file
// that fails sets the exit code and the rest still run.
const char kDecodeHelp[] =
    "Usage: wve decode [OPTIONS] IN.WVE...\n"
    "Writes the sound of a .WVE file as a 16-bit mono 8000 Hz WAV file, with\n"
    "the right sign and level: the format's full scale, +-2048, becomes 16-bit\n"
    "full scale. The output is the input's name with \".wav\" unless -o or -d\n"
    "says; an existing file of that name is left alone unless --force says. \"-\"\n"
    "reads standard input and writes standard output.\n"
    "\n"
    "  -o, --output FILE   the output, replaced if it exists (one input; \"-\":\n"
    "                      standard output; a directory: each input's usual\n"
    "                      name in it)\n"
    "  -d, --dir DIR       the outputs go into DIR, which must exist\n"
    "  --as-played         what the equipment plays: the samples and the\n"
    "                      silence, as many times as the header's repeats\n"
    "  -f, --force         replace an existing output of the usual name, and a\n"
    "                      read-only output (refused without)\n"
    "  -n, --no-clobber    leave an existing output alone, even one named by -o\n"
    "  -q, --quiet         no line per file\n"
    "  --help              this text\n"
    "\n"
    "Exit codes: 0 every file decoded, 1 usage error, 2 some file not decoded.\n";

/* Most 16-bit samples a WAV file's data chunk holds. */
constexpr uint64_t kWavMax = (0xFFFFFFFFull - 36) / 2;

// Both size fields are 32 bits wide, so samples must not exceed kWavMax, which decodeOne checks.
// 8000 samples give 16000 in the data size and 16036 in the RIFF size.
void wavHeader(uint8_t h[44], uint32_t samples)
{
    static const uint8_t fmt[] = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' ',
                                  16, 0, 0, 0, 1, 0, 1, 0, 0x40, 0x1F, 0, 0, 0x80, 0x3E, 0, 0,
                                  2, 0, 16, 0, 'd', 'a', 't', 'a', 0, 0, 0, 0};
    std::memcpy(h, fmt, 44);
    put32(h + 4, 36 + 2 * samples);
    put32(h + 40, 2 * samples);
}

/* Decodes count sample bytes from offset 32 of fd into out. */
bool decodeRun(int fd, uint32_t count, Output &out, std::string &err)
{
    uint8_t in[8192];
    int16_t pcm[8192];
    uint8_t le[2 * 8192];
    // Starts afresh at the first sample on each call, so decodeOne can call this once per repeat
    // on the same descriptor.
    uint64_t at = kHeaderSize;

    while (count) {
        size_t n = count < sizeof in ? count : sizeof in;
        const ssize_t r = preadSome(fd, in, n, at);
        // A short read is no error: the loop goes on from the bytes it got. Zero bytes with count
        // still above 0 means the file ended before its header's sample count.
        if (r <= 0) {
            err = r < 0 ? problemText(FileProblem::ReadFailed, std::strerror(errno)) : problemText(FileProblem::EndsEarly);
            return false;
        }
        for (ssize_t i = 0; i < r; i++) {
            pcm[i] = alawDecode(in[i]);
            // WAV samples are little-endian, low byte first: -2 is 0xFFFE and goes out as FE FF.
            le[2 * i] = (uint8_t)pcm[i];
            le[2 * i + 1] = (uint8_t)((uint16_t)pcm[i] >> 8);
        }
        if (!out.write(le, 2 * (size_t)r, err))
            return false;
        at += (uint64_t)r;
        count -= (uint32_t)r;
    }
    return true;
}

// n counts samples, not bytes; the zero block holds 8192 of them, so 10000 go out as 8192 and then
// 1808. Nothing is written for 0.
bool writeSilence(uint64_t n, Output &out, std::string &err)
{
    static const uint8_t zero[16384] = {};
    while (n) {
        size_t k = n < sizeof zero / 2 ? (size_t)n : sizeof zero / 2;
        if (!out.write(zero, 2 * k, err))
            return false;
        n -= k;
    }
    return true;
}

/* How decode treats an existing output: replaced (a name the user gave,
   or --force), refused as today's --no-clobber, or refused as a file the
   user did not name. */
enum class Existing { Replace, Keep, Unnamed };

/* Decodes in into outName; false with err, and with errFile the file
   that err is about when it is not the input. */
bool decodeOne(const std::string &in, const std::string &outName, bool asPlayed, Existing existing,
               bool force, uint64_t &made, std::string &err, std::string &errFile)
{
    struct stat st;
    int fd = -1;
    if (in == "-") {   /* a file read from its start as it is, anything else kept first */
        off_t base = 0;
        fd = stdinAsFile(spoolWve, base, err);
        // Header and samples are read at offsets from the start of the file, so standard input is
        // used directly only when its base is 0; otherwise it is copied first.
        if (fd == 0)
            fd = base == 0 ? dup(0) : spoolWve(0, err);
        // A text already in err is kept as the more exact one; errno serves only when there is
        // none.
        if (fd < 0) {
            if (err.empty())
                err = problemText(FileProblem::CannotRead, std::strerror(errno));
            return false;
        }
    } else {
        fd = open(in.c_str(), O_RDONLY);
        /* A device or a FIFO: what a .WVE file of its header holds, kept. */
        if (fd >= 0 && fstat(fd, &st) == 0 && !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode)) {
            // The source is closed whether or not the copy succeeded, and from here on only the
            // copy is read.
            const int kept = spoolWve(fd, err);
            close(fd);
            if (kept < 0)
                return false;
            fd = kept;
        }
    }
    WveFile f;
    // A failed open above also ends up here, so errno must still be the one it left.
    if (fd < 0 || !readWve(fd, true, false, f)) {
        err = problemText(FileProblem::CannotRead, std::strerror(errno));
        return false;
    }
    const SndFile &h = f.h;
    if (!f.regular) {   /* a directory: everything else is a regular file by now */
        err = problemText(FileProblem::CannotRead, std::strerror(EISDIR));
        return false;
    }
    if (undecodableProblem(f, err))
        return false;
    // Played sound counts the silence after each repeat: 8000 samples, 16 ticks and 3 repeats make
    // (8000 + 4000) * 3 = 36000.
    made = asPlayed ? totalSamples(h) : h.Samples;
    // Compared in 64 bits, before the cast to uint32_t for the header could drop high bits.
    if (made > kWavMax) {
        err = std::to_string(made) + " samples " + (asPlayed ? "as played " : "") +
              "are more than a WAV file holds (" + std::to_string(kWavMax) + ")";
        return false;
    }
    // Must come before the output is opened, as the samples are still to be read from the input.
    if (isTheInput(in, outName, err))
        return false;
    struct stat ost;
    // lstat does not follow links, so a symbolic link counts as existing even when it points
    // nowhere. errFile makes the caller's message name the output instead of the input.
    if (existing == Existing::Unnamed && outName != "-" && lstat(outName.c_str(), &ost) == 0) {
        err = "exists; use -o or --force";
        errFile = outName;
        return false;
    }
    Output out;
    // Keep and Unnamed both pass true here; the check above gives Unnamed its own message, which
    // names the options to use.
    if (!out.open(outName, existing != Existing::Replace, err, force))
        return false;
    uint8_t wh[44];
    wavHeader(wh, (uint32_t)made);
    if (!out.write(wh, sizeof wh, err))
        return false;
    const unsigned times = asPlayed ? h.Repeats : 1;
    for (unsigned t = 0; t < times; t++) {
        if (!decodeRun(fd, h.Samples, out, err))
            return false;
        // A tick is 1/32 s, 250 samples at 8000 Hz. The silence follows every repeat, the last one
        // too.
        if (asPlayed && !writeSilence(250 * (uint64_t)h.SilenceInTicks, out, err))
            return false;
    }
    return out.finish(err);
}

}  // namespace

int cmdDecode(int argc, char **argv)
{
    Args a;
    int rc = beginCommand("decode",
                          {{'o', "output", true}, {'d', "dir", true}, {0, "as-played", false}, {'f', "force", false},
                           {'n', "no-clobber", false}, {'q', "quiet", false}},
                          kDecodeHelp, argc, argv, a);
    // A result of 0 or more is an exit code to return at once; a negative one means go on.
    // Targets::plan below follows the same rule.
    if (rc >= 0)
        return rc;
    if (a.has("force") && a.has("no-clobber"))
        return usageError("decode", "--force and --no-clobber cannot go together");
    Targets t;
    if ((rc = t.plan("decode", a, ".wav")) >= 0)
        return rc;
    catchSignals();
    rc = kOk;
    for (size_t i = 0; i < a.names.size(); i++) {
        const std::string &in = a.names[i], &outName = t.outputs[i];
        // A text here means the plan already turned this input down; it is reported and the next
        // one is tried.
        std::string err = t.refused[i];
        uint64_t made = 0;
        if (!err.empty()) {
            fileError(in, err);
            rc = kFailed;
            continue;
        }
        /* Only a name the user gave is replaced unasked. */
        const Existing existing = a.has("no-clobber") ? Existing::Keep
                                  : t.named || a.has("force") ? Existing::Replace
                                                              : Existing::Unnamed;
        // Stays the input unless decodeOne finds that the trouble is with the output.
        std::string errFile = in;
        if (!decodeOne(in, outName, a.has("as-played"), existing, a.has("force"), made, err, errFile)) {
            fileError(errFile, err);
            rc = kFailed;
            continue;
        }
        // With the WAV itself on standard output, the line goes to standard error so that it does
        // not end up among the samples.
        if (!a.has("quiet"))
            std::fprintf(outName == "-" ? stderr : stdout, "%s -> %s: %llu samples, %s seconds\n",
                         shown(in).c_str(), shown(outName).c_str(), (unsigned long long)made, seconds(made).c_str());
    }
    return rc;
}

}  // namespace wvetool
