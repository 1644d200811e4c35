/* The speaking rate of a prompt: the syllables of its words over its
   active speech time, and the verdict on the rates of a set, each against
   the set's median (one voice at one speed usually makes a set), or,
   where the set is too small for a median or the prompt too short to
   show its speed, against a plausible range. A file made at twice or
   half its rate, one cut short and two prompts swapped show as rates far
   from the others. */
#ifndef WVE_SPEECH_RATE_H
#define WVE_SPEECH_RATE_H

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "core/meter.h"

namespace wvetool {

/* How far off the median a rate may lie, as a share of the median
   (0.4: from 0.6 to 1.4 times it). */
constexpr double kRateOffMedian = 0.4;
/* The fewest rates of a set that make its median; with fewer, every rate
   is judged by the range. */
constexpr size_t kRateMedianRates = 5;
/* The fewest syllables of a prompt judged against the median: a single
   syllable said alone is drawn out, whatever the speed. */
constexpr unsigned kRateMedianSyllables = 2;
/* The plausible rates, syllables per second. */
constexpr double kRateLowest = 1.5, kRateHighest = 10;

/* The active speech time in seconds of a stream of levels.samples at
   8000 Hz: the time the meter counts active, less the hang-over it
   counts after the last sound, which is silence (as much of it as the
   stream holds after the speech's end). None without active speech. */
std::optional<double> activeSpeechSeconds(const wvecore::Levels &levels);

/* One prompt of a set: its syllables and its rate (none: not judged). */
struct RateEntry {
    unsigned syllables = 0;
    std::optional<double> rate;
};

struct RateVerdict {
    bool median = false;      /* the set has a median of rates */
    double medianRate = 0;    /* of the rates of the prompts of kRateMedianSyllables or more */
    size_t rates = 0;         /* how many those are */
    std::vector<std::string> problems;   /* per entry: the problem's text after "rate: ", or "" */
};

/* The verdict on the rates of a set, entry by entry. */
RateVerdict judgeRates(const std::vector<RateEntry> &entries);

}  // namespace wvetool

#endif
