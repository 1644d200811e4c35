/* wve check: the level, peaks, silence and length of each prompt, and
   whether they keep a site's limits. */
#include <cstdio>

#include "batch.h"
#include "commands.h"
#include "manifest.h"
#include "measure.h"
#include "options.h"
#include "prompt_set.h"
#include "syllables.h"
#include "text.h"
#include "tool.h"

namespace wvetool {

namespace {

// Measures a list of sound files on several threads, judges the figures against limits and prints
// one row per file or one JSON array. cmdCheck turns the options into limits and a plan, from the
// names given or from a manifest, and hands the plan to runBatch. Each job stores its Figures in
// the slot of its file, where the judging of the whole set finds them once the batch has ended.
// rowText lays out a file's figures through cell, inside the job when the row can go out at once
// and after the judging otherwise.
const char kCheckHelp[] =
    "Usage: wve check [--json] [LIMITS] FILE...\n"
    "       wve check --manifest FILE [--json] [LIMITS] [DIR|FILE...]\n"
    "Measures each file as it will sound: a .WVE file's decoded sound (its\n"
    "header checked as wve info checks it), any other sound file as wve convert\n"
    "makes it (mixed down, resampled to 8000 Hz, before the A-law step). Levels\n"
    "are in dB of full scale (dBFS; a full-scale sine is -3.01; L dBFS is about\n"
    "L + 0.13 dBm0). One row per file:\n"
    "  seconds    the sound's length\n"
    "  level      the active speech level (ITU-T P.56, method B)\n"
    "  activity   the share of the time the speech is active\n"
    "  peak       the sample peak; tpeak: the true peak (reconstructed 32x)\n"
    "  LUFS       the integrated loudness (files of 0.4 s or more)\n"
    "  dc         the mean of the samples, of full scale\n"
    "  clipped    samples at full scale, and in flattened peaks (clipped\n"
    "             before, whatever the gain since: a problem of the file)\n"
    "  lead/trail the silence before and after the speech: where the envelope\n"
    "             of the band 200-3400 Hz stays below the noise floor + 9 dB,\n"
    "             the level - 30 dB and -75 dBFS, whichever is highest\n"
    "  noise      the noise floor: the level a tenth of the 20 ms stretches in\n"
    "             the band 200-3400 Hz lie below (-120: digital silence)\n"
    "  snr        the level less the noise floor\n"
    "  edge       the energy from 3400 Hz to 4000 Hz against 300-3400 Hz, dB\n"
    "             (a source decimated without an anti-alias filter is hot here)\n"
    "  rumble     the energy below 200 Hz against 300-3400 Hz, dB (-120: none)\n"
    "  dropout    the longest dropout inside the speech, in ms: where the sound\n"
    "             stops abruptly (its edges within 10 dB of the level) into\n"
    "             digital silence or 30 dB below; natural pauses fade first\n"
    "  seam       where a looping file's end meets its start (repeats above 1,\n"
    "             or --loop), the header's silence between: the jump against\n"
    "             what the sound predicts, in dB of the local peak\n"
    "  syl/s      (a manifest's speech rows) the speaking rate: the syllables of\n"
    "             the row's text per second of active speech; one 40% off the\n"
    "             set's median fails (rate), a row the rate misses has a note\n"
    "After the rows, the set's line: the number of files, the median of their\n"
    "active levels, the spread (lowest .. highest), the files farthest from the\n"
    "median (their distance from it) and the .WVE bytes of them all.\n"
    "\n"
    "Limits (a file that breaks one fails, the limit named; a limit of the set\n"
    "holds the rows until every file is measured):\n";

/* After the limit options of the table. */
const char kCheckHelpEnd[] =
    "  --loop              check every file's seam as if it played in a loop\n"
    "  --limits FILE       the limits from FILE, one \"key = value\" a line, the\n"
    "                      keys the options' names without the dashes\n"
    "                      (max-seconds = 3); '#' starts a comment; options on\n"
    "                      the command line come first\n"
    "  --no-defaults       judge by the limits given alone; without it, each\n"
    "                      key not given keeps its default below\n"
    "\n"
    "A prompt set by its script:\n"
    "  --manifest FILE     the files FILE names (TSV or CSV, a header line: file,\n"
    "                      text, lang, kind, syllables, limit keys; wve(1)), in\n"
    "                      the manifest's folder or the DIR and FILEs given, .WVE\n"
    "                      or a sound file, ASCII case ignored; a row's limits\n"
    "                      over the others for its file alone; problems:\n"
    "                      missing (a row of its own), duplicate, and extra files\n"
    "                      listed; a kind's limits from the limits file's\n"
    "                      [speech], [music] or [tone] lines (music and tones have\n"
    "                      no default of speech and dropouts)\n"
    "  --lang CODE         the language of rows without one (default en)\n"
    "  --strict            an extra file fails\n"
    "\n"
    "Defaults (with no limit given for its key, a file fails on):\n";

/* After the defaults. */
const char kCheckHelpTail[] =
    "\n"
    "  --json              one JSON array, an object per file: file, seconds,\n"
    "                      active_level_db, activity, rms_db, peak_db,\n"
    "                      true_peak_db, lufs, dc, clipped, flat_peaks,\n"
    "                      lead_seconds, trail_seconds, noise_db, snr_db,\n"
    "                      band_edge_db, rumble_db, dropout_ms, dropouts (at:\n"
    "                      seconds, ms), seam, bytes, wve, repeats, silence,\n"
    "                      pass, problems; null for a figure that does not exist;\n"
    "                      set: the set's figures (files, levels,\n"
    "                      median_level_db, lowest_level_db, highest_level_db,\n"
    "                      spread_db, farthest, total_bytes) and the file's\n"
    "                      deviation_db from the median; a file that cannot be\n"
    "                      read: file, pass and problems alone; with a\n"
    "                      manifest missing or extra (true) and the row's text,\n"
    "                      kind and lang; a speech row's syllables,\n"
    "                      syllables_per_second and, when it has none, rate_note\n"
    "  -j, --jobs N        measure N files at a time (default: one per\n"
    "                      processor); the rows come out in the order of the files\n"
    "  --help              this text\n"
    "\n"
    "Exit codes: 0 every file passes, 1 usage error, 2 some file fails or\n"
    "cannot be read.\n";

// Right-aligns a figure in width columns, with a dash when there is none: cell(false, 0, 1, 7)
// gives six spaces and "-". Text longer than the column is kept whole and pushes the rest of the
// row to the right.
std::string cell(bool have, double v, int places, int width)
{
    std::string s = have ? decimals(v, places) : "-";
    // The comparison comes first because the sizes are unsigned: with ten characters for a width
    // of 8, the bare subtraction would wrap to a huge count of spaces instead of giving none.
    return std::string(s.size() < (size_t)width ? (size_t)width - s.size() : 0, ' ') + s;
}

/* A file's row; under a manifest (script) with the speaking rate. */
std::string rowText(const Figures &f, bool script)
{
    const wvecore::Levels &l = f.levels;
    // A file that could not be measured gets a dash in all the sound's columns. Figures tied to
    // speech also ask l.active, so a sound with energy but no active speech still shows its peak,
    // while level, lead, trail and noise are dashes.
    const bool m = f.measured;
    // Samples count 8000 to the second, so 20000 of them read 2.50. Optional figures go in through
    // value_or because the argument is evaluated even when cell prints the dash.
    std::string row = cell(m, (double)f.samples / 8000, 2, 8) + cell(m && l.active, l.activeDb, 1, 7) +
                      cell(m && l.active, l.activity, 2, 9) + cell(m && l.energy, l.peakDb, 1, 7) +
                      cell(m && f.truePeakDb.has_value(), f.truePeakDb.value_or(0), 1, 7) +
                      cell(m && f.lufs.has_value(), f.lufs.value_or(0), 1, 7) + cell(m, l.dc, 4, 8) +
                      cell(m, (double)l.clipped, 0, 8) + cell(m && l.active, (double)l.lead / 8000, 2, 6) +
                      cell(m && l.active, (double)l.trail / 8000, 2, 6) + cell(m && l.active, l.noiseDb, 1, 7) +
                      cell(m && l.active, l.snrDb, 1, 6);
    row += cell(m && f.bandEdgeDb.has_value(), f.bandEdgeDb.value_or(0), 1, 7) +
           cell(m && f.rumbleDb.has_value(), f.rumbleDb.value_or(0), 1, 7);
    row += cell(m && l.active, f.dropoutMs, 0, 9) + cell(m && f.seamDb.has_value(), f.seamDb.value_or(0), 1, 7);
    // The same flag adds the syl/s heading in cmdCheck, so the two must change together.
    if (script)
        row += cell(f.syllablesPerSecond.has_value(), f.syllablesPerSecond.value_or(0), 2, 7);
    // An extra file is called extra only while it passes; once it fails, FAIL takes precedence, in
    // agreement with the exit code. The three words are padded to six characters to keep the file
    // names in one column.
    row += std::string("  ") + (f.extra && f.pass ? "extra " : f.pass ? "pass  " : "FAIL  ") + shown(f.file) + "\n";
    for (auto &p : f.problems)
        row += "    problem: " + shown(p.text) + "\n";
    if (!f.rateNote.empty())
        row += "    note: rate not checked: " + shown(f.rateNote) + "\n";
    return row;
}

}  // namespace

int cmdCheck(int argc, char **argv)
{
    std::vector<OptSpec> specs = {{0, "json", false}, {0, "limits", true}, {'j', "jobs", true}};
    addLimitOptions(specs);
    addManifestOptions(specs, true);
    Args a;
    const std::string help = kCheckHelp + limitOptionsHelp() + kCheckHelpEnd + limitDefaultsHelp() + kCheckHelpTail;
    // A result of 0 or more is an exit code and ends the command; a negative one means carry on.
    // manifestFromArgs below follows the same rule.
    int rc = beginCommand("check", specs, help.c_str(), argc, argv, a);
    if (rc >= 0)
        return rc;
    KindLimits kinds;
    std::string err;
    if (!limitsFromArgs(a, kinds, err))
        return usageError("check", err);
    const Limits &lim = kinds[kSpeech];   /* every file's without a manifest, and the set's */
    Manifest manifest;
    if ((rc = manifestFromArgs("check", a, manifest)) >= 0)
        return rc;
    const bool js = a.has("json");
    const bool script = !manifest.path.empty();
    if (script)
        startSyllableCounter();   /* before the threads: it sets the locale for a moment */
    unsigned jobs = 1;
    // The last option that can be refused. This function prints its first output after it, so a
    // usage error found here leaves no opening bracket without its array.
    if (!jobsOption("check", a, jobs))
        return kUsage;
    if (js)
        std::printf("[");
    else
        std::printf(" seconds  level  activity   peak  tpeak   LUFS      dc  clipped  lead trail  noise   snr   edge rumble  dropout   seam%s  verdict\n",
                    script ? "  syl/s" : "");
    /* Each file's report when every file before it is done; its row too,
       unless the row waits for the whole set: a limit of the set judges
       it, or (JSON) it carries the set's figures. */
    const bool hold = js || anySetLimit(lim) || !manifest.path.empty();
    // Without a manifest each file is judged by lim; with one, the candidates are matched to the
    // rows, and kinds supplies the limits. The plan's order is that of the output, as its indexes
    // are those of the jobs.
    const std::vector<PlannedFile> plan =
        manifest.path.empty() ? plainPlan(a.names, lim)
                              : planManifest(manifest, manifestCandidates(manifest, a.names, false), kinds);
    const bool strict = a.has("strict");
    // Sized before the threads start: each job assigns its own element and the vector does not
    // grow meanwhile, so the jobs need no lock between them.
    std::vector<Figures> figs(plan.size());
    auto one = [&](size_t i) {
        Figures f = measurePlanned(plan[i], strict);
        // A file of the set that could not be measured is also reported through fileError, with
        // its first problem, besides having its row.
        if (!f.measured && f.inSet && !f.problems.empty())
            fileError(f.file, f.problems.front().text);
        if (!hold) {
            say(stdout, rowText(f, script));
            sayFlush(stdout);
        }
        figs[i] = std::move(f);
    };
    // Only standard input has to wait for its turn on the calling thread. When the call returns,
    // each slot of figs is filled, which the set's figures below rely on.
    runBatch(plan.size(), jobs, [&](size_t i) { return plan[i].path == "-"; }, one);
    const SetFigures set = setFigures(figs);
    // Both judgings come before the held rows are printed and before the exit code is worked out,
    // so that a failure found only by looking at the whole set shows in both.
    judgeSet(figs, set, lim);
    judgeScript(figs, set, lim);
    // With hold false the loop does not run, as the jobs have said the rows. For JSON the
    // separator goes before each object, a line break for the first and a comma with one for the
    // others, so no comma trails; an empty plan still closes as an empty array.
    for (size_t i = 0; hold && i < figs.size(); i++)
        say(stdout, js ? (i ? ",\n" : "\n") + figuresJson(figs[i], setJson(set, figs, figs[i])) : rowText(figs[i], script));
    // In JSON the set's figures travel inside the objects; a line of text here would break the
    // array.
    if (!js)
        say(stdout, setText(set, figs));
    rc = kOk;
    for (const Figures &f : figs)
        if (!f.pass)
            rc = kFailed;
    if (js)
        std::printf("\n]\n");
    return rc;
}

}  // namespace wvetool
