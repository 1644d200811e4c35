/* The figures of one file as wve check reports them: for a sound file
   those of what convert makes of it (mixed down and resampled to 8000 Hz,
   before the A-law step), for a .WVE file those of its decoded sound, its
   header checked as wve info checks it; and the verdict against a site's
   limits. Shared by every command that shows the figures. */
#ifndef WVE_MEASURE_H
#define WVE_MEASURE_H

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/dropout.h"
#include "core/meter.h"
#include "manifest.h"
#include "prompt_limits.h"

namespace wvetool {

struct Figures {
    std::string file;
    bool measured = false;     /* the sound was read; the figures below hold */
    bool wve = false;          /* a .WVE file (by its signature), measured on its decoded sound */
    uint64_t samples = 0;      /* at 8000 Hz */
    uint64_t bytes = 0;        /* the .WVE file's size, or of what convert makes */
    wvecore::Levels levels;
    std::optional<double> truePeakDb, lufs;
    uint64_t flatPeaks = 0;    /* flattened peaks found (core/flatpeaks.h); their samples are in levels.clipped */
    /* The energy from 3400 Hz up and below 200 Hz, dB relative to the
       speech band's (core/bands.h); none without sound in that band. */
    std::optional<double> bandEdgeDb, rumbleDb;
    bool header = false;       /* a .WVE file's header fields mean something */
    uint16_t repeats = 0, silence = 0;
    /* The dropouts inside the speech (core/dropout.h), in order, and the
       longest's length in ms (0: none); valid when levels.active. */
    std::vector<wvecore::Dropout> dropouts;
    double dropoutMs = 0;
    /* The loop seam in dB of the local peak (core/seam.h): checked for a
       .WVE file whose header gives repeats above 1, and for every file
       with --loop. */
    std::optional<double> seamDb;
    bool pass = false;
    std::vector<Problem> problems;   /* why it does not pass: the file's, then the limits broken */
    /* Under a manifest: the file's row (null for an extra file and
       without a manifest); a row no file answers to, a file no row names.
       Those, and a duplicate row, are rows of their own, neither measured
       nor of the set (inSet false). */
    std::shared_ptr<const ManifestRow> row;
    bool missing = false, extra = false;
    bool inSet = true;
    /* A speech row's speaking rate (speech_rate.h), its file measured:
       its syllables (the row's column, else counted in its text) over
       the file's active speech time; rateNote, why it has none. */
    std::optional<unsigned> syllables;
    std::optional<double> syllablesPerSecond;
    std::string rateNote;
};

/* What a caller may want of the sound itself besides the figures, each
   filled when given: the 8000 Hz samples on the 16-bit scale, the A-law
   sample bytes (a .WVE file's own, or what convert makes, its fill
   included), the header left out, and the stretches [first, end) of the
   samples counted as clipped, in order. */
struct Capture {
    std::vector<int16_t> *samples = nullptr;
    std::vector<uint8_t> *alaw = nullptr;
    std::vector<std::pair<uint64_t, uint64_t>> *clips = nullptr;
};

/* Measures the file at path ("-": standard input) and judges it against
   limits. Clipped are the samples the A-law step clips (core/clip.h),
   and in a .WVE file the bytes at full scale, and besides those the
   samples of the flattened peaks (core/flatpeaks.h), which are a problem
   of the file. */
Figures measureFile(const std::string &path, const Limits &limits, const Capture &capture = {});

/* A file or row of a run under a manifest: measured (with its limits and
   capture) when the plan says so, its row and the plan's problems added;
   else a row of its own, which fails, except an extra file without
   strict. */
Figures measurePlanned(const PlannedFile &p, bool strict, const Capture &capture = {});

/* The JSON object of one file, as wve check --json prints it: its
   figures, verdict and problems, and the set's figures (prompt_set.h's
   setJson) under "set" when given; a file that could not be read has
   its name, verdict and problems alone. Under a manifest "missing" or
   "extra" (true) follow the problems when they hold, and the row's
   text, kind and lang. */
std::string figuresJson(const Figures &f, const std::string &set = "");

/* A figure in dB or seconds as the reports print it: two or three
   decimals, never "-0.00". */
std::string decimals(double v, int places);

}  // namespace wvetool

#endif
