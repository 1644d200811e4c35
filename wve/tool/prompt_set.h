/* The whole set of files a command is given: its figures (the number of
   files, the median active level and the spread about it, the files
   farthest from the median, the total .WVE bytes) and the verdict of the
   limits of the set (max-level-deviation, max-level-spread,
   max-total-bytes), added to each file's problems. */
#ifndef WVE_PROMPT_SET_H
#define WVE_PROMPT_SET_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "measure.h"
#include "prompt_limits.h"

namespace wvetool {

/* The most files named as farthest from the median. */
constexpr size_t kSetFarthest = 3;

struct SetFigures {
    size_t files = 0;            /* every file given, read or not (not a manifest's rows of their own) */
    size_t levels = 0;           /* those with an active level, which the level figures are of */
    double medianDb = 0;         /* the median of their active levels (of the middle two for an even count) */
    double lowestDb = 0, highestDb = 0;
    std::vector<size_t> farthest;   /* up to kSetFarthest files off the median, the farthest first */
    uint64_t totalBytes = 0;     /* the .WVE bytes of the files read (of what convert makes of the others) */
};

/* The figures of the set of files fs, in their order. */
SetFigures setFigures(const std::vector<Figures> &fs);

/* How far f's active level lies from the set's median, in dB (signed);
   false when the file or the set has no level. */
bool levelDeviation(const Figures &f, const SetFigures &s, double &db);

/* The limits of the set that fs break, added to the problems of the rows
   they concern (the deviation to each file beyond it, the spread and the
   total to every row), and each row's verdict made again. */
void judgeSet(std::vector<Figures> &fs, const SetFigures &s, const Limits &lim);

/* The checks of a set under a manifest that compare its rows with each
   other by what their rows say, once judgeSet is done: their problems
   added, each row's verdict made again. Nothing without a manifest. The
   speaking rates of the speech rows (speech_rate.h's judgeRates): a rate
   off the set's median or the plausible range is problem rate. */
void judgeScript(std::vector<Figures> &fs, const SetFigures &s, const Limits &lim);

/* The set's figures as a row of check --json carries them under "set":
   files, levels, the row's own deviation_db from the median (f's), then
   median_level_db, lowest_level_db, highest_level_db, spread_db,
   farthest (each with its deviation_db and file) and total_bytes. */
std::string setJson(const SetFigures &s, const std::vector<Figures> &fs, const Figures &f);

/* The set's line after check's rows. */
std::string setText(const SetFigures &s, const std::vector<Figures> &fs);

}  // namespace wvetool

#endif
