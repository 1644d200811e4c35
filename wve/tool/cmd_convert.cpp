/* wve convert: sound files of any usual kind into .WVE files. */
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <sys/stat.h>

#include "batch.h"
#include "commands.h"
#include "convert.h"
#include "input.h"
#include "manifest.h"
#include "measure.h"
#include "numbers.h"
#include "options.h"
#include "output.h"
#include "resampled.h"
#include "targets.h"
#include "text.h"
#include "tool.h"
#include "wvefile.h"
#include "core/alaw.h"
#include "core/clip.h"
#include "core/converter.h"
#include "core/count.h"
#include "core/flatpeaks.h"
#include "core/header.h"

using namespace wvecore;

namespace wvetool {

namespace {

// Turns sound files into .WVE files, several at a time. cmdConvert reads the options and builds
// four parallel lists (inputs, outputs, refusals and whose name goes with a refusal), from the
// command line or through manifestJobs; each batch job then takes one index of them to convertOne.
// That opens the input and calls convertInput, which reserves room for the header, lets
// convertExact or convertResampled write the A-law bytes, and so reaches finishWve, which pads the
// data and fills in the header last. Failures travel back as false with the reason in err, and the
// job reports it.
const char kConvertHelp[] =
    "Usage: wve convert [OPTIONS] IN...\n"
    "       wve convert --manifest FILE -d OUT [OPTIONS] [SRC_DIR|IN...]\n"
    "Converts sound files into .WVE files (8000 Hz A-law). Reads what libsndfile\n"
    "reads (WAV of every PCM and float width, FLAC, OGG, MP3 ...), from a file or\n"
    "\"-\" (standard input); mixes the channels down to one, resamples to 8000 Hz,\n"
    "scales full scale to +-2048 (the level sndpack gives) and encodes. The\n"
    "output is the input's path with the extension \".WVE\" unless -o or -d says.\n"
    "\n"
    "  -o, --output FILE   the output (one input; \"-\": standard output; a\n"
    "                      directory: the usual name in it)\n"
    "  -d, --dir DIR       the outputs go into DIR, which must exist\n"
    "  -r, --repeat N      repeat count in the header, 0 to 65535 (0 is 1)\n"
    "  -s, --silence N     silence after each playing, in 1/32 s, 0 to 65535\n"
    "  --gain DB           gain in dB before the encoding; what goes past full\n"
    "                      scale is clipped\n"
    "  --exact             sndpack's own conversion, byte for byte: mono 8- or\n"
    "                      16-bit PCM WAV at 44100, 22050, 11025, 22000 or 11000 Hz\n"
    "  --allow-truncated   convert what there is of a WAV file whose data ends\n"
    "                      before the length its header declares\n"
    "  --highpass HZ       a second-order high-pass at HZ (1 to 3000), which also\n"
    "                      removes DC\n"
    "  --trim              cut the silence before and after the speech (where its\n"
    "                      envelope stays 30 dB below the active level, and\n"
    "                      below -62 dBFS), keeping\n"
    "  --lead S            S seconds before it (default 0.25) and\n"
    "  --tail S            S seconds after it (default 0.5), padded with silence\n"
    "                      where the input has less; 10 ms fades at the cuts\n"
    "  --level DB          the gain that brings the written file's active speech\n"
    "                      level (ITU-T P.56) to DB dBFS (-19.1 is about -19\n"
    "                      dBm0), DC removed, with a true-peak limiter (taking\n"
    "                      at most 12 dB) holding the peaks at or below\n"
    "  --peak DB           DB dBFS (default -1.0); not with --gain or --exact\n"
    "                      (these three apply at 8000 Hz, in this order, and\n"
    "                      read the input twice)\n"
    "  -n, --no-clobber    leave an existing output alone (not converted)\n"
    "  -f, --force         replace a read-only output (refused without)\n"
    "  -j, --jobs N        convert N files at a time (default: one per processor);\n"
    "                      the lines come out in the order of the inputs\n"
    "  -q, --quiet         no line per file\n"
    "  --manifest FILE     convert the sources FILE's rows name (wve check --help),\n"
    "                      found in SRC_DIR, the INs given or the manifest's\n"
    "                      folder, into OUT under the names of its file column\n"
    "                      with .WVE; a row without a source is an error\n"
    "  --name-chars SET, --max-name-length N\n"
    "                      with --manifest, refuse a row whose output's name\n"
    "                      breaks them, as wve check judges names\n"
    "  --help              this text\n"
    "\n"
    "Exit codes: 0 every file converted, 1 usage error, 2 some file not converted.\n";

using Options = ConvertOptions;

/* The A-law bytes of one output, collected and written in blocks. */
struct Sink {
    Output &out;
    // made counts the samples given to encode, and clipped those that the A-law step clipped after
    // the gain; the silence added by finishWve is in neither.
    uint64_t made = 0, clipped = 0;
    size_t used = 0;
    uint8_t buf[1 << 16];

    explicit Sink(Output &o) : out(o) {}
    // Empties the buffer even when the write fails. The caller has to flush once more after the
    // last encode, as nothing else writes a partly filled buffer.
    bool flush(std::string &err)
    {
        bool ok = out.write(buf, used, err);
        used = 0;
        return ok;
    }
    /* Full-scale float samples: scaled to +-2048 and through the A-law step. */
    bool encode(const float *v, size_t n, double gain, std::string &err)
    {
        // One factor does both the scaling and the gain: with the scale of 2048, a full-scale 1.0
        // at gain 0.5 reaches the A-law step as 1024.
        const float g = (float)(kAlawScale * gain);
        for (size_t i = 0; i < n; i++) {
            const AlawSample a = alawStep(v[i] * g);
            clipped += a.clipped;
            buf[used++] = a.byte;
            if (used == sizeof buf && !flush(err))
                return false;
        }
        made += n;
        return true;
    }
};

/* Ends an output: the silence byte up to the declared count, then the
   header in front. */
bool finishWve(Output &out, uint64_t made, uint64_t declared, const Options &o, std::string &err)
{
    // The header takes the count in 32 bits, so a longer sound is refused before the cast below
    // could cut it.
    if (declared > 0xFFFFFFFFu) {
        err = "too long for a .WVE file (" + std::to_string(made) + " samples)";
        return false;
    }
    uint8_t fill[8192];
    std::memset(fill, kSilenceByte, sizeof fill);
    // declared must be at least made: the difference is unsigned and would otherwise wrap into an
    // enormous padding. A gap of 10000 bytes goes out as 8192 and then 1808; equal counts write
    // nothing.
    for (uint64_t left = declared - made; left;) {
        size_t n = left < sizeof fill ? (size_t)left : sizeof fill;
        if (!out.write(fill, n, err))
            return false;
        left -= n;
    }
    uint8_t h[kHeaderSize];
    putHeader(makeHeader((uint32_t)declared, o.silence, o.repeats), h);
    // Goes over the zeros that convertInput wrote at offset 0, now that the count is known.
    return out.pwrite(h, sizeof h, 0, err);
}

const uint32_t kExactRates[] = {44100, 22050, 11025, 22000, 11000};

/* sndpack's conversion of the raw sample bytes. */
bool convertExact(Input &in, Output &out, const Options &o, uint64_t &made, uint64_t &declared,
                  std::string &err)
{
    // libsndfile packs the container, the sample encoding and the byte order into one number; the
    // masks take them apart.
    const int major = in.info.format & SF_FORMAT_TYPEMASK, sub = in.info.format & SF_FORMAT_SUBMASK;
    bool rateOk = false;
    for (uint32_t r : kExactRates)
        rateOk |= (uint32_t)in.info.samplerate == r;
    const bool wav = major == SF_FORMAT_WAV || major == SF_FORMAT_WAVEX || major == SF_FORMAT_RF64;
    if (!wav || (sub != SF_FORMAT_PCM_U8 && sub != SF_FORMAT_PCM_16) || in.info.channels != 1 || !rateOk) {
        err = "--exact takes mono 8- or 16-bit PCM WAV at 44100, 22050, 11025, 22000 or 11000 Hz; "
              "this is " + in.describe();
        return false;
    }
    const unsigned bytes = sub == SF_FORMAT_PCM_16 ? 2 : 1;
    // sf_read_raw hands over the bytes as the file has them, so the 16-bit samples of a big-endian
    // WAV are turned round before the converter sees them; 8-bit ones have no byte order.
    const bool swap = bytes == 2 && (in.info.format & SF_FORMAT_ENDMASK) == SF_ENDIAN_BIG;
    Converter conv;
    conv.start((uint32_t)in.info.samplerate, bytes);
    std::vector<uint8_t> rawBuf(1 << 16), alawBuf((1 << 16) + 64);
    uint8_t *raw = rawBuf.data(), *alaw = alawBuf.data();
    uint64_t dataLen = 0;
    made = 0;
    for (;;) {
        // The block of 65536 bytes is a whole number of samples for both widths, as libsndfile
        // requires of a raw read.
        sf_count_t n = sf_read_raw(in.sf, raw, (sf_count_t)rawBuf.size());
        // The loop ends here at the end of the data as well as after an error; the test after the
        // loop tells the two apart.
        if (n <= 0 || in.failed(err))
            break;
        if (swap)
            for (sf_count_t i = 0; i + 1 < n; i += 2)
                std::swap(raw[i], raw[i + 1]);
        size_t k = conv.feed(raw, (size_t)n, alaw);
        if (!out.write(alaw, k, err))
            return false;
        dataLen += (uint64_t)n;
        made += k;
    }
    if (in.failed(err))
        return false;
    // The data may end early without a read error. The sound is mono, so a frame is one sample:
    // 1000 frames of 16 bits need 2000 bytes, and 1998 read are refused when exactCount holds.
    if (in.exactCount() && dataLen < (uint64_t)in.info.frames * bytes) {
        err = problemText(FileProblem::DataEnds, std::to_string(dataLen),
                          std::to_string((uint64_t)in.info.frames * bytes) + " bytes");
        return false;
    }
    /* What sndpack is given for these samples: a canonical file of whole
       samples, whose data length it takes in 32 bits. */
    dataLen -= dataLen % bytes;
    // Tested after the remainder is taken off: 7 bytes of 16-bit data count as 6. Beyond 32 bits
    // the cast below would lose the upper part and give a wrong count.
    if (dataLen > 0xFFFFFFFFu) {
        err = "--exact takes at most 4 GiB of sample data, as sndpack does";
        return false;
    }
    // The declared count comes from the length, rate and width of the input, not from the samples
    // made; finishWve fills the difference with silence.
    declared = declaredCount((uint32_t)dataLen, (uint32_t)in.info.samplerate, bytes);
    return finishWve(out, made, declared, o, err);
}

/* Mixed down, resampled with libsoxr, prepared, scaled, rounded, encoded. */
bool convertResampled(Input &in, Output &out, const Options &o, Shaper *shaper, Converted &c,
                      std::string &err)
{
    // The sink carries its 64 KiB buffer inside itself, so it goes on the heap and not on a
    // thread's stack.
    std::unique_ptr<Sink> sink(new Sink(out));
    const Shaper::Take take = [&](const float *v, size_t n) { return sink->encode(v, n, o.gain, err); };
    ReadCounts counts;
    /* The input's clipped samples as read, counted as check counts them. */
    const bool wve = in.isWve();
    // For a .WVE input a sample counts as clipped when its size reaches the top A-law value; for
    // other sounds the question is whether the A-law step would clip it without any gain.
    const float full = (float)kAlawTop / 32768;
    FlatPeaks flat(wve ? FlatPeaks::Clipped::kAtFullScale : FlatPeaks::Clipped::kByStep);
    uint64_t asRead = 0;
    // The counting is done on the samples as read, before the shaper and the gain, so these
    // figures describe the input, while sink->clipped describes what is written.
    const bool ok = readResampled(in, [&](const float *v, size_t n) {
        for (size_t i = 0; i < n; i++)
            asRead += wve ? std::fabs(v[i]) >= full : alawClips(v[i] * kAlawScale);
        flat.feed(v, n);
        return shaper ? shaper->feed(v, n, take) : take(v, n);
    }, counts, err);
    c.inputClipped = asRead + flat.finish().samples;
    c.nans = counts.nans;
    c.infinities = counts.infinities;
    c.wild = counts.wild;
    // The order matters: the shaper's finish sends its last samples through take, and only then
    // can the flush write the final partial block. Padding before either would put silence inside
    // the sound. A failed read skips both.
    if (!ok || (shaper && !shaper->finish(take)) || !sink->flush(err))
        return false;
    c.made = sink->made;
    c.clipped = sink->clipped;
    c.declared = roundedCount(c.made);
    return finishWve(out, c.made, c.declared, o, err);
}

/* What the preparation found and did, for the line per file. */
std::string shapedLine(const Shaped &s)
{
    std::string o;
    if (s.trimmed)
        o += ", trimmed to " + decimals((double)s.kept / 8000, 2) + " s";
    if (s.leveled && !s.found)
        o += ", no speech level found (silence), gain 0 dB";
    else if (s.leveled) {
        /* The level is the written file's, as check measures it. */
        o += ", level " + decimals(s.levelDb, 1) + " dB";
        if (s.held)
            o += " (not " + decimals(s.targetDb, 1) + ": the limiter takes at most " +
                 decimals(kLimiterTakesDb, 0) + " dB off the peaks)";
        // From 0.05 up, the single decimal shows at least 0.1 and gets a plus; 0.04 prints as 0.0
        // without a sign, and a negative gain brings its own minus.
        o += ", gain " + std::string(s.gainDb >= 0.05 ? "+" : "") + decimals(s.gainDb, 1) + " dB, " +
             std::to_string(s.limited) + " limited";
    }
    return o;
}

/* The jobs of convert --manifest: for each row its one source among the
   files looked in, its output in -d's directory under the row's name with
   .WVE. A row without a source or with two, an output name the name
   limits refuse, or one another row's output has taken, is refused,
   said of the manifest's line. Returns kGoOn, or the exit code of a
   command line that cannot go on, its error printed. */
int manifestJobs(const Args &a, const Manifest &m, const Limits &names, std::vector<std::string> &inputs,
                 std::vector<std::string> &targets, std::vector<std::string> &refused,
                 std::vector<std::string> &whose)
{
    const std::string *dir = a.last("dir");
    if (a.has("output") || !dir)
        return usageError("convert", "--manifest takes -d DIR, where the files it names go, and no -o");
    struct stat st;
    // Checked once for all rows; stat follows a link to a directory. An empty name fails here too,
    // so dir->back() below has a character to look at.
    if (stat(dir->c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        fileError(*dir, problemText(FileProblem::NoDirectory));
        return kUsage;
    }
    const std::vector<std::vector<std::string>> matched = rowFiles(m, manifestCandidates(m, a.names, false));
    // Lives across the rows, so that an output taken by one row is refused to a later one.
    OutputNames claimed;
    for (size_t r = 0; r < m.rows.size(); r++) {
        const auto &row = m.rows[r];
        const std::vector<std::string> &sources = matched[r];
        const std::string out = row->wveName();
        std::string err;
        // err keeps the first reason found: the later checks add theirs only while it is empty.
        if (sources.empty())
            err = "no source file for '" + row->file + "'";
        else if (sources.size() > 1) {
            err = "'" + row->file + "' has " + std::to_string(sources.size()) + " source files,";
            for (size_t i = 0; i < sources.size(); i++)
                err += (i ? ", " : " ") + baseName(sources[i]);
        }
        const Limits lim = overridden(names, row->limits);
        for (LimitId id : {kMaxNameLength, kNameChars}) {
            const std::string why = nameProblem(id, out, lim);
            if (err.empty() && !why.empty())
                err = std::string(kLimits[id].name) + ": " + why + "; not converted";
        }
        const std::string target = (dir->back() == '/' ? *dir : *dir + "/") + out;
        // This ends the whole command, unlike the refusals, which cost only their own row.
        if (err.empty() && isTerminal(target))
            return usageError("convert", "the output would go to a terminal; use -o FILE or a pipe");
        // A row already refused claims nothing, so it cannot keep a later row from the same name.
        if (err.empty())
            claimed.claim(sources.front(), target, err);
        // Refused rows are pushed too, with the row's file name when there is no source: the four
        // lists are read by one index and must stay the same length.
        inputs.push_back(sources.empty() ? row->file : sources.front());
        targets.push_back(target);
        refused.push_back(err.empty() ? "" : "line " + std::to_string(row->line) + ": " + err);
        whose.push_back(m.path);
    }
    return kGoOn;
}

bool convertOne(const std::string &inName, const std::string &outName, const Options &o,
                std::string &line, std::string &err)
{
    Input in;
    if (!in.open(inName, err)) {
        if (in.openErrno)   /* as check and report say it */
            err = problemText(FileProblem::CannotRead, std::strerror(in.openErrno));
        return false;
    }
    // Asked before convertInput opens the output, since writing over the file being read would
    // destroy the sound.
    if (isTheInput(inName, outName, err))
        return false;
    Converted c;
    if (!convertInput(in, outName, o, c, err))
        return false;
    line = inName + " -> " + outName + ": " + std::to_string(c.made) + " samples, " +
           std::to_string(c.declared) + " declared, " + seconds(c.declared) + " seconds";
    if (c.inputClipped)
        line += ", " + std::to_string(c.inputClipped) + " clipped";
    /* What the gain or the preparation clipped of what is written; without
       either, those are the input's own. */
    if (c.clipped && (o.gain != 1 || o.shape.any()))
        line += ", " + std::to_string(c.clipped) + " clipped as written";
    if (c.nans)
        line += ", " + std::to_string(c.nans) + " not a number (made 0)";
    if (c.infinities)
        line += ", " + std::to_string(c.infinities) + " infinite (made full scale)";
    if (c.wild)
        line += ", " + std::to_string(c.wild) + " beyond 1000 times full scale (made full scale)";
    line += shapedLine(c.shaped);
    return true;
}

}  // namespace

// The refusals and the shaper's first pass over the input come before the output is opened, so a
// failure in them does not cost an existing output its contents.
bool convertInput(Input &in, const std::string &outName, const ConvertOptions &o, Converted &c,
                  std::string &err)
{
    // A .WVE input that fails this test is refused even with allowTruncated; the next two tests
    // give way to that option.
    if (in.isWve() && in.undecodable(err))
        return false;
    if (!o.allowTruncated && in.isWve() && undecodableProblem(in.wve, err))
        return false;
    if (!o.allowTruncated && truncation(in, err))
        return false;
    if (!Output::check(outName, o.noClobber, o.force, err))   /* before any of the work */
        return false;
    std::unique_ptr<Shaper> shaper;
    if (o.shape.any()) {
        shaper.reset(new Shaper);
        if (!shaper->start(in, o.shape, err))
            return false;
    }
    Output out;
    if (!out.open(outName, o.noClobber, err, o.force))
        return false;
    // Holds the header's place so that the data start behind it; the count that belongs in it is
    // not known until the sound has been written.
    uint8_t zero[kHeaderSize] = {};
    if (!out.write(zero, sizeof zero, err))   /* the header comes last */
        return false;
    // The exact way takes no shaper and fills only made and declared, so the other counts in c
    // stay as the caller passed them.
    if (!(o.exact ? convertExact(in, out, o, c.made, c.declared, err)
                  : convertResampled(in, out, o, shaper.get(), c, err)))
        return false;
    if (shaper)
        c.shaped = shaper->summary;
    // Comes last, after the header is in; each failure above returns without finishing the output.
    return out.finish(err);
}

int cmdConvert(int argc, char **argv)
{
    Args a;
    std::vector<OptSpec> specs = {{'o', "output", true}, {'d', "dir", true}, {'r', "repeat", true},
                                  {'s', "silence", true}, {0, "gain", true}, {0, "exact", false},
                                  {0, "allow-truncated", false}, {'n', "no-clobber", false}, {'q', "quiet", false},
                                  {'j', "jobs", true}, {'f', "force", false}};
    specs.insert(specs.end(), kShapeSpecs.begin(), kShapeSpecs.end());
    addManifestOptions(specs, false);
    specs.push_back({0, "name-chars", true});
    specs.push_back({0, "max-name-length", true});
    int rc = beginCommand("convert", specs, kConvertHelp, argc, argv, a);
    if (rc >= 0)
        return rc;
    Manifest manifest;
    if ((rc = manifestFromArgs("convert", a, manifest)) >= 0)
        return rc;
    Limits names;   /* the limits of the outputs' names */
    // These limits judge the names a manifest gives, so without one they are a usage error rather
    // than silently ignored.
    for (const char *key : {"name-chars", "max-name-length"})
        if (const std::string *v = a.last(key)) {
            std::string err;
            if (manifest.path.empty())
                return usageError("convert", std::string("--") + key + " goes with --manifest");
            if (!setLimit(names, key, *v, err))
                return usageError("convert", "--" + err);
        }
    Options o;
    HeaderFields fields;
    if (!headerFieldOptions("convert", a, fields))
        return kUsage;
    o.repeats = fields.repeats.value_or(o.repeats);
    o.silence = fields.silence.value_or(o.silence);
    if (const std::string *v = a.last("gain")) {
        double db = 0;
        std::string err;
        if (!parseDecimal("--gain", *v, {"a number of dB", -200, 200}, db, err))
            return usageError("convert", err);
        // Decibels of amplitude: 20 dB is a factor of 10, and -6 dB about 0.5.
        o.gain = std::pow(10.0, db / 20);
    }
    o.exact = a.has("exact");
    o.noClobber = a.has("no-clobber");
    o.force = a.has("force");
    o.allowTruncated = a.has("allow-truncated");
    if ((rc = parseShapeOptions(a, a.has("gain"), o.exact, o.shape)) >= 0)
        return rc;
    /* Each job's input, output, and why it is refused (then said of whom). */
    std::vector<std::string> inputs, targets, refused, whose;
    if (manifest.path.empty()) {
        Targets t;
        if ((rc = t.plan("convert", a, ".WVE")) >= 0)
            return rc;
        inputs = a.names;
        targets = t.outputs;
        refused = t.refused;
        whose = a.names;
    } else if ((rc = manifestJobs(a, manifest, names, inputs, targets, refused, whose)) >= 0) {
        return rc;
    }
    unsigned jobs = 1;
    if (!jobsOption("convert", a, jobs))
        return kUsage;
    // Called after the last usage error and before the first output is opened, so it is in force
    // for the whole batch.
    catchSignals();
    const bool quiet = a.has("quiet");
    // char and not bool: a vector of bool packs its elements into shared words, and jobs on
    // different threads writing neighbours would race.
    std::vector<char> failed(inputs.size(), 0);
    auto one = [&](size_t i) {
        const std::string &name = inputs[i], &target = targets[i];
        std::string line, err = refused[i];
        // A refused job still runs at its index, so its error comes out in the order of the
        // inputs.
        if (!err.empty()) {
            fileError(whose[i], err);
            failed[i] = 1;
        } else if (!convertOne(name, target, o, line, err)) {
            fileError(name, err);
            failed[i] = 1;
        } else if (!quiet) {
            // With the sound itself going to standard output, the line would land among its bytes,
            // so it goes to standard error.
            say(target == "-" ? stderr : stdout, shown(line) + "\n");
        }
    };
    /* Standard input and output, and devices, are taken one at a time
       in their turn. */
    auto serial = [&](size_t i) { return inputs[i] == "-" || !plainTarget(targets[i]); };
    runBatch(inputs.size(), jobs, serial, one);
    rc = kOk;
    // Read only after the batch has ended. A failed input does not stop the others; it only turns
    // the exit code into kFailed.
    for (char f : failed)
        if (f)
            rc = kFailed;
    return rc;
}

}  // namespace wvetool
