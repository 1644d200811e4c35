/* Measuring a file: its 8000 Hz sound through the core's meter and true
   peak and libebur128 (integrated loudness), then the limits. */
#include "measure.h"
#include "input.h"
#include "io.h"
#include "resampled.h"
#include "speech_rate.h"
#include "syllables.h"
#include "text.h"
#include "wvefile.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>
#include <vector>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <ebur128.h>

#include "core/alaw.h"
#include "core/bands.h"
#include "core/clip.h"
#include "core/count.h"
#include "core/flatpeaks.h"
#include "core/header.h"
#include "core/seam.h"
#include "core/truepeak.h"

using namespace wvecore;

namespace wvetool {

// Rounding can leave a minus sign on nothing but zeros: -0.004 to 2 places prints as "-0.00" and
// is returned as "0.00". "-0.50" holds another digit and keeps its sign.
std::string decimals(double v, int places)
{
    char b[64];
    std::snprintf(b, sizeof b, "%.*f", places, v);
    std::string s = b;
    if (s[0] == '-' && s.find_first_not_of("-0.") == std::string::npos)
        s.erase(0, 1);
    return s;
}

namespace {

/* What every measurement feeds: the meter, the true peak, libebur128 and
   the capture. */
struct Gauge {
    // Fed block by block with feed(), then closed with finish(), flattened() and, for a loop,
    // looped(), in that order. It must not be copied: flat may hold a pointer to this object's
    // tops, and the destructor frees r128. cap is a reference and has to outlive it.
    Meter meter;
    TruePeakMeter peak;
    BandMeter bands;
    DropoutDetector drop;
    LoopSeam seam;
    ebur128_state *r128;
    const Capture &cap;
    std::vector<FlatPeaks::Top> tops;
    FlatPeaks flat;
    uint64_t n = 0;

    // r128 may be null when libebur128 cannot get its memory. Its uses test for that, and the file
    // is then measured without a loudness.
    Gauge(const Capture &c, FlatPeaks::Clipped rule)
        : meter(8000), r128(ebur128_init(1, 8000, EBUR128_MODE_I)), cap(c), flat(rule, c.clips ? &tops : nullptr)
    {
    }
    ~Gauge()
    {
        if (r128)
            ebur128_destroy(&r128);
    }
    /* The sample at i of the stream is clipped: into the capture's
       stretches. */
    void clipped(uint64_t i)
    {
        if (!cap.clips)
            return;
        // Stretches are half open, and i must come in rising order for them to join: samples 5, 6
        // and 7 give {5, 8}, and a later 9 starts {9, 10}.
        if (!cap.clips->empty() && cap.clips->back().second == i)
            cap.clips->back().second = i + 1;
        else
            cap.clips->push_back({i, i + 1});
    }
    void feed(const float *x, size_t k)
    {
        meter.feed(x, k);
        flat.feed(x, k);
        peak.feed(x, k);
        bands.feed(x, k);
        drop.feed(x, k);
        seam.feed(x, k);
        if (r128)
            ebur128_add_frames_float(r128, x, k);
        // n grows after the block is handed on. The callers count on it: while they look through a
        // block, n + i is the place of its sample i in the whole stream, so clipped() has to be
        // called before feed().
        n += k;
    }
    /* The flattened peaks into the figures (their samples not clipped
       already counted as clipped) and the capture's stretches. */
    void flattened(Figures &f)
    {
        const FlatPeaks::Result r = flat.finish();
        f.flatPeaks = r.peaks;
        // Adds to a count that finish() sets with the rest of f.levels, so this must run after it;
        // the other way round the addition would be overwritten.
        f.levels.clipped += r.samples;
        if (!r.peaks)
            return;
        f.problems.push_back(Problem(std::to_string(r.peaks) + " flattened peaks: the sound was clipped",
                                     -1, {"clipped"}));
        if (!cap.clips)
            return;
        // The flattened tops may lie before, between or across the stretches already there, so all
        // are sorted and joined afresh. Touching ones join too: {10, 12}, {11, 15} and {15, 16}
        // become {10, 16}.
        std::vector<std::pair<uint64_t, uint64_t>> all = std::move(*cap.clips), merged;
        for (const FlatPeaks::Top &t : tops)
            if (t.bin <= r.lowestBin)
                all.push_back({t.first, t.end});
        std::sort(all.begin(), all.end());
        for (auto &c : all)
            if (!merged.empty() && c.first <= merged.back().second)
                merged.back().second = std::max(merged.back().second, c.second);
            else
                merged.push_back(c);
        *cap.clips = std::move(merged);
    }
    void finish(Figures &f)
    {
        f.levels = meter.finish();
        f.samples = n;
        double lufs = 0;
        const double tp = peak.finish();
        // Silence has no level in dB, as the logarithm of 0 is no number to report; truePeakDb
        // then stays unset and shows as null. A peak of 0.5 gives about -6.02.
        if (f.levels.energy && tp > 0)
            f.truePeakDb = 20 * std::log10(tp);
        const BandEnergies b = bands.finish();
        if (b.speech > 0) {
            f.bandEdgeDb = b.edgeDb();
            f.rumbleDb = b.rumbleDb();
        }
        /* Loudness needs one 400 ms block at least. */
        if (r128 && n >= 3200 && ebur128_loudness_global(r128, &lufs) == EBUR128_SUCCESS && std::isfinite(lufs))
            f.lufs = lufs;
        // Set here and nowhere else in this code, so a reading that breaks off before finish()
        // leaves it false: the file cannot pass, and figuresJson leaves the figures out.
        f.measured = true;
        if (f.levels.active) {
            // The dropout detector needs the active level and the bounds of the active sound,
            // which meter.finish() above has just worked out. Lengths go from samples to ms by 8:
            // 400 samples are 50 ms.
            f.dropouts = drop.finish(f.levels.activeDb, f.levels.first, f.levels.last);
            for (const Dropout &d : f.dropouts)
                f.dropoutMs = std::max(f.dropoutMs, (double)(d.end - d.first) / 8);
        }
    }
    /* The seam as the sound plays in a loop, silence samples of the idle
       value between its end and its start. */
    void looped(Figures &f, uint64_t silence)
    {
        // The idle value is brought to the same scale as the samples fed, where 32768 is 1.0, or
        // the seam would compare unlike values.
        f.seamDb = seam.finish(silence, (float)(alawDecode(kSilenceByte) / 32768.0));
    }
};

/* A .WVE file: the header checked, the sound there decoded and measured;
   its clipped samples are its bytes at full scale. */
void measureWve(const WveFile &w, Figures &f, const Capture &cap, bool loop)
{
    const SndFile &h = w.h;
    const uint64_t size = w.size;
    for (auto &p : headerProblems(w, f.header))
        f.problems.push_back(p);
    f.bytes = size;
    if (!f.header)
        return;
    f.repeats = h.Repeats;
    f.silence = h.SilenceInTicks;
    Gauge g(cap, FlatPeaks::Clipped::kAtFullScale);
    uint64_t clipped = 0;
    // Whichever is less, the header's count or the bytes behind the header, one byte being one
    // sample. A header claiming 9000 samples over 8000 bytes of sound gives 8000; bytes beyond the
    // header's count are not measured.
    uint64_t left = std::min<uint64_t>(h.Samples, size - kHeaderSize), at = kHeaderSize;
    uint8_t in[8192];
    float x[8192];
    while (left) {
        const ssize_t r = preadSome(w.fd, in, (size_t)std::min<uint64_t>(left, sizeof in), at);
        // A failed read and a file that ended since its size was taken both stop here, before
        // finish(). The capture may hold the part read so far.
        if (r <= 0) {
            f.problems.push_back(r < 0 ? problemText(FileProblem::CannotRead, std::strerror(errno))
                                       : problemText(FileProblem::EndsEarly));
            return;
        }
        for (ssize_t i = 0; i < r; i++) {
            const int16_t s = alawDecode(in[i]);
            x[i] = (float)(s / 32768.0);
            if (cap.samples)
                cap.samples->push_back(s);
            if (alawAtFullScale(in[i])) {
                clipped++;
                g.clipped(g.n + (uint64_t)i);
            }
        }
        if (cap.alaw)
            cap.alaw->insert(cap.alaw->end(), in, in + r);
        g.feed(x, (size_t)r);
        left -= (uint64_t)r;
        at += (uint64_t)r;
    }
    g.finish(f);
    // Replaces the meter's count by that of the bytes at full scale. It has to stand between
    // finish(), which sets f.levels, and flattened(), which adds to the count.
    f.levels.clipped = clipped;
    g.flattened(f);
    // A tick is 250 samples, so 4 ticks are 1000 samples or 125 ms. The cast comes before the
    // multiplication so that a large header value does not overflow.
    if (h.Repeats > 1 || loop)
        g.looped(f, (uint64_t)h.SilenceInTicks * 250);
}

/* Another file: what convert makes of it. */
void measureSound(Input &in, Figures &f, const Capture &cap, bool loop)
{
    std::string err;
    if (truncation(in, err)) {
        f.problems.push_back(err);
        return;
    }
    ReadCounts counts;
    Gauge g(cap, FlatPeaks::Clipped::kByStep);
    const bool ok = readResampled(in, [&](const float *x, size_t k) {
        // The extra conversion is skipped when the capture asks for nothing; the figures do not
        // need it, as here the clipped count comes from the meter.
        for (size_t i = 0; i < k && (cap.samples || cap.alaw || cap.clips); i++) {
            // Full scale lies one step beyond what 16 bits hold: 1.0 becomes 32768 and is held to
            // 32767, where the plain cast would not keep its sign.
            if (cap.samples)
                cap.samples->push_back((int16_t)std::lrint(std::min(32767.0, std::max(-32768.0, x[i] * 32768.0))));
            const AlawSample a = alawStep(x[i] * kAlawScale);
            if (cap.alaw)
                cap.alaw->push_back(a.byte);
            if (a.clipped)
                g.clipped(g.n + i);
        }
        g.feed(x, k);
        return true;
    }, counts, err);
    if (!ok) {
        f.problems.push_back(err);
        return;
    }
    g.finish(f);
    g.flattened(f);
    if (loop)
        g.looped(f, 0);
    /* Not sound a prompt may hold, whatever the limits. */
    if (counts.wild)
        f.problems.push_back(std::to_string(counts.wild) + (counts.wild == 1 ? " sample is" : " samples are") +
                             " beyond 1000 times full scale (made full scale)");
    // The sound is counted up to the length that a .WVE header would declare, and f.bytes is the
    // size of that file. The captured A-law bytes are filled up with silence to match; cap.samples
    // is not.
    const uint64_t declared = roundedCount(f.samples);
    f.bytes = kHeaderSize + declared;
    if (cap.alaw)
        cap.alaw->resize(cap.alaw->size() + (size_t)(declared - f.samples), kSilenceByte);
}

}  // namespace

// Returns figures for any outcome: a file that cannot be opened or read carries the reason in
// problems. judge comes last, as it works on what the measurement has filled in.
Figures measureFile(const std::string &path, const Limits &limits, const Capture &cap)
{
    Figures f;
    f.file = path;
    Input in;
    std::string err;
    if (!in.open(path, err))
        f.problems.push_back(in.openErrno ? problemText(FileProblem::CannotRead, std::strerror(in.openErrno)) : err);
    else if ((f.wve = in.isWve()))
        measureWve(in.wve, f, cap, limits.loop);
    else
        measureSound(in, f, cap, limits.loop);
    judge(f, limits);
    return f;
}

namespace {

/* The speaking rate of f, measured, as its speech row r gives it. */
void speakingRate(Figures &f, const ManifestRow &r)
{
    // A count in the row goes before one made from the text, so a manifest can settle words that
    // countSyllables cannot handle. When neither gives a number, rateNote says why; being no
    // problem, the note does not make the file fail.
    if (r.syllables) {
        f.syllables = *r.syllables;
    } else {
        const SyllableCount c = countSyllables(r.text, r.lang);
        if (!c.counted) {
            f.rateNote = c.why;
            return;
        }
        f.syllables = c.syllables;
    }
    const std::optional<double> t = activeSpeechSeconds(f.levels);
    // f.syllables is set on each path that gets here. With 12 syllables in 3 seconds of active
    // speech the rate is 4; with none, or without active speech, it stays unset.
    if (*f.syllables == 0)
        f.rateNote = "the text has no syllables";
    else if (!t)
        f.rateNote = "the file has no active speech";
    else
        f.syllablesPerSecond = *f.syllables / *t;
}

}  // namespace

Figures measurePlanned(const PlannedFile &p, bool strict, const Capture &cap)
{
    Figures f;
    if (p.measure) {
        f = measureFile(p.path, p.limits, cap);
    } else {
        // A missing row, an extra file or a duplicate row: nothing is opened, and the entry is
        // kept out of the set by inSet.
        f.file = p.path;
        f.inSet = false;
        f.missing = p.missing;
        f.extra = p.extra;
        if (p.extra && strict)
            f.problems.push_back(std::string("extra: no row of the manifest names this file"));
    }
    f.row = p.row;
    if (f.measured && p.row && p.row->kindId == kSpeech)
        speakingRate(f, *p.row);
    for (const std::string &t : p.problems)
        f.problems.push_back(t);
    // An extra file passes unless strict is on. Anything else needs both a measurement and an
    // empty list of problems, so this must follow the loop that adds the plan's own; a missing row
    // fails for want of a measurement.
    f.pass = p.extra && !strict ? true : f.measured && f.problems.empty();
    return f;
}

std::string figuresJson(const Figures &f, const std::string &set)
{
    const Levels &l = f.levels;
    const bool m = f.measured;
    // The end of the object, shared by the short form for a file without figures and the full one.
    // The row's text, kind and lang come last, when there is a row.
    auto problems = [&] {
        std::string o = ",\"problems\":[";
        for (size_t i = 0; i < f.problems.size(); i++)
            o += (i ? "," : "") + json(f.problems[i].text);
        o += "]";
        if (f.missing)
            o += ",\"missing\":true";
        if (f.extra)
            o += ",\"extra\":true";
        return f.row ? o + rowJson(*f.row) : o;
    };
    /* A file that could not be read has no figures. */
    if (!m)
        return "{\"file\":" + json(f.file) + ",\"pass\":" + (f.pass ? "true" : "false") + problems() + "}";
    // A figure that does not apply is written as null, not left out and not as 0, so that a reader
    // can tell silence from a level of 0 dB.
    auto num = [](bool have, double v, int places) { return have ? decimals(v, places) : std::string("null"); };
    auto opt = [&](const std::optional<double> &v, int places) { return num(m && v.has_value(), v ? *v : 0, places); };
    std::string o = "{\"file\":" + json(f.file);
    o += ",\"seconds\":" + (m ? seconds(f.samples) : std::string("null"));
    o += ",\"active_level_db\":" + num(m && l.active, l.activeDb, 2);
    o += ",\"activity\":" + num(m && l.active, l.activity, 3);
    o += ",\"rms_db\":" + num(m && l.energy, l.rmsDb, 2);
    o += ",\"peak_db\":" + num(m && l.energy, l.peakDb, 2);
    o += ",\"true_peak_db\":" + opt(f.truePeakDb, 2);
    o += ",\"lufs\":" + opt(f.lufs, 2);
    o += ",\"dc\":" + num(m, l.dc, 5);
    o += ",\"clipped\":" + (m ? std::to_string(l.clipped) : std::string("null"));
    o += ",\"flat_peaks\":" + (m ? std::to_string(f.flatPeaks) : std::string("null"));
    o += ",\"lead_seconds\":" + num(m && l.active, (double)l.lead / 8000, 3);
    o += ",\"trail_seconds\":" + num(m && l.active, (double)l.trail / 8000, 3);
    o += ",\"noise_db\":" + num(m && l.active, l.noiseDb, 2);
    o += ",\"snr_db\":" + num(m && l.active, l.snrDb, 2);
    o += ",\"band_edge_db\":" + opt(f.bandEdgeDb, 2);
    o += ",\"rumble_db\":" + opt(f.rumbleDb, 2);
    o += ",\"dropout_ms\":" + num(m && l.active, f.dropoutMs, 0);
    o += ",\"dropouts\":";
    if (!(m && l.active))
        o += "null";
    else {
        o += "[";
        // Places in seconds, lengths in ms: a dropout from sample 800 to 1200 is written as
        // {"at":0.100,"ms":50}. An empty list means that none was found, while null means there
        // was no active sound to look in.
        for (size_t i = 0; i < f.dropouts.size(); i++)
            o += std::string(i ? "," : "") + "{\"at\":" + decimals((double)f.dropouts[i].first / 8000, 3) +
                 ",\"ms\":" + decimals((double)(f.dropouts[i].end - f.dropouts[i].first) / 8, 0) + "}";
        o += "]";
    }
    o += ",\"seam\":" + opt(f.seamDb, 2);
    o += ",\"bytes\":" + (f.bytes ? std::to_string(f.bytes) : std::string("null"));
    o += std::string(",\"wve\":") + (f.wve ? "true" : "false");
    o += ",\"repeats\":" + (f.header ? std::to_string(f.repeats) : std::string("null"));
    o += ",\"silence\":" + (f.header ? std::to_string(f.silence) : std::string("null"));
    // These members appear for speech rows alone; without a manifest, or for music and tone, they
    // are absent and not null.
    if (f.row && f.row->kindId == kSpeech) {
        o += ",\"syllables\":" + (f.syllables ? std::to_string(*f.syllables) : std::string("null"));
        o += ",\"syllables_per_second\":" + opt(f.syllablesPerSecond, 2);
        if (!f.rateNote.empty())
            o += ",\"rate_note\":" + json("rate not checked: " + f.rateNote);
    }
    o += std::string(",\"pass\":") + (f.pass ? "true" : "false") + problems();
    // set goes in as it is, without quoting, so the caller must pass a complete JSON value.
    if (!set.empty())
        o += ",\"set\":" + set;
    return o + "}";
}

}  // namespace wvetool
