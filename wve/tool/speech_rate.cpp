/* The speaking rate and the verdict on a set's rates. */
#include "speech_rate.h"
#include "measure.h"

#include <algorithm>
#include <cmath>

namespace wvetool {

// Activity is a share of the whole stream: 24000 samples at 0.5 are 1.5 s counted active. With a
// trail of 800 samples at most 0.1 s is then taken off, however long the meter's hang-over.
std::optional<double> activeSpeechSeconds(const wvecore::Levels &l)
{
    if (!l.active || l.samples == 0)
        return std::nullopt;
    const double seconds = (double)l.samples / 8000;
    const double hang = std::min(wvecore::Meter::kHangSeconds, (double)l.trail / 8000);
    const double active = l.activity * seconds - hang;
    if (!(active > 0))
        return std::nullopt;
    return active;
}

RateVerdict judgeRates(const std::vector<RateEntry> &entries)
{
    RateVerdict v;
    // One empty text per entry, so problems keeps the entries' indexes and an entry without a rate
    // stays "".
    v.problems.resize(entries.size());
    std::vector<double> rates;
    for (const RateEntry &e : entries)
        if (e.rate && e.syllables >= kRateMedianSyllables)
            rates.push_back(*e.rate);
    v.rates = rates.size();
    // The median needs the rates of the whole set, so it is settled before any entry is judged.
    if (rates.size() >= kRateMedianRates) {
        std::sort(rates.begin(), rates.end());
        const size_t n = rates.size();
        v.median = true;
        // With six rates it is the mean of the sorted rates 2 and 3, with seven it is rate 3.
        v.medianRate = n % 2 ? rates[n / 2] : (rates[n / 2 - 1] + rates[n / 2]) / 2;
    }
    for (size_t i = 0; i < entries.size(); i++) {
        const RateEntry &e = entries[i];
        if (!e.rate)
            continue;
        const double r = *e.rate;
        const std::string figure = decimals(r, 2) + " syllables per second";
        if (v.median && e.syllables >= kRateMedianSyllables) {
            // Signed share of the median: against a median of 5, a rate of 2.5 gives -0.5 and is
            // reported as 50.0% below, while 6.5 gives 0.3 and passes.
            const double off = r / v.medianRate - 1;
            if (std::fabs(off) > kRateOffMedian)
                v.problems[i] = figure + ", " + decimals(std::fabs(off) * 100, 1) + "% " +
                                (off < 0 ? "below" : "above") + " the set's median " + decimals(v.medianRate, 2) +
                                ", more than " + decimals(kRateOffMedian * 100, 0) + "%";
        } else if (r < kRateLowest || r > kRateHighest) {
            // Reached when the set has no median or this entry has too few syllables for it; the
            // text's ending tells which.
            v.problems[i] = figure + ", outside the plausible " + decimals(kRateLowest, 1) + " .. " +
                            decimals(kRateHighest, 1) +
                            (v.median ? " (too few syllables for the set's median)"
                                      : " (fewer than " + std::to_string(kRateMedianRates) +
                                            " prompts for a median)");
        }
    }
    return v;
}

}  // namespace wvetool
