/* The whole set's figures and the verdict of its limits. */
#include "prompt_set.h"
#include "speech_rate.h"
#include "text.h"

#include <algorithm>
#include <cmath>

namespace wvetool {

namespace {

// The one test of whether a file's activeDb counts. The median, the deviation and the marked ends
// of the spread all go through it, so a file left out of the median is not measured against it
// either.
bool hasLevel(const Figures &f) { return f.measured && f.levels.active; }

/* A difference in dB with its sign, never "-0.00" nor "+0.00". */
std::string signedDb(double v)
{
    const std::string s = decimals(v, 2);
    return s[0] == '-' || s == "0.00" ? s : "+" + s;
}

}  // namespace

// The farthest list holds indexes into fs, not copies, so setJson and setText must be given the
// same vector in the same order. With no level at all it returns early, and only the file count
// and the bytes are filled in.
SetFigures setFigures(const std::vector<Figures> &fs)
{
    SetFigures s;
    s.files = (size_t)std::count_if(fs.begin(), fs.end(), [](const Figures &f) { return f.inSet; });
    std::vector<double> db;
    for (const Figures &f : fs) {
        if (f.measured)
            s.totalBytes += f.bytes;
        if (hasLevel(f))
            db.push_back(f.levels.activeDb);
    }
    s.levels = db.size();
    if (db.empty())
        return s;
    std::sort(db.begin(), db.end());
    const size_t n = db.size();
    // An even count takes the mean of the two middle levels: -20, -18, -15 and -10 give (-18 +
    // -15) / 2 = -16.5. An odd count takes the middle one itself.
    s.medianDb = n % 2 ? db[n / 2] : (db[n / 2 - 1] + db[n / 2]) / 2;
    s.lowestDb = db.front();
    s.highestDb = db.back();
    // A lone level is its own median, so there is nothing to rank.
    if (n < 2)
        return s;
    std::vector<size_t> order;
    // Exact comparison works here because an odd count's median is copied from one of these very
    // values; other files at that same level drop out too.
    for (size_t i = 0; i < fs.size(); i++)
        if (hasLevel(fs[i]) && fs[i].levels.activeDb != s.medianDb)   /* the median's own file is not far */
            order.push_back(i);
    // Ranked by distance on either side: around -16.5, -10 (6.5 off) comes before -20 (3.5 off).
    // The stable sort keeps ties, such as -18 and -15, in the order of fs.
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
        return std::fabs(fs[a].levels.activeDb - s.medianDb) > std::fabs(fs[b].levels.activeDb - s.medianDb);
    });
    order.resize(std::min(order.size(), kSetFarthest));
    s.farthest = order;
    return s;
}

// The sign is kept, negative being below the median. On false db is left untouched, so callers set
// it beforehand.
bool levelDeviation(const Figures &f, const SetFigures &s, double &db)
{
    if (!hasLevel(f) || !s.levels)
        return false;
    db = f.levels.activeDb - s.medianDb;
    return true;
}

void judgeSet(std::vector<Figures> &fs, const SetFigures &s, const Limits &lim)
{
    auto name = [](LimitId id) { return std::string(kLimits[id].name) + ": "; };
    for (Figures &f : fs) {
        if (!f.inSet)   /* a row of its own under a manifest: its verdict is made */
            continue;
        double dev = 0;
        // levelDeviation fills dev before fabs reads it, so the order of these tests matters. A
        // deviation equal to the limit passes; with a limit of 3, a level of -20 against a median
        // of -16.5 fails as 3.50 dB below.
        if (lim.set[kMaxLevelDeviation] && levelDeviation(f, s, dev) && std::fabs(dev) > lim.value[kMaxLevelDeviation])
            f.problems.push_back({name(kMaxLevelDeviation) + "the active level " + decimals(f.levels.activeDb, 2) +
                                      " dB is " + decimals(std::fabs(dev), 2) + " dB " +
                                      (dev < 0 ? "below" : "above") + " the set's median " +
                                      decimals(s.medianDb, 2) + " dB, more than " +
                                      decimals(lim.value[kMaxLevelDeviation], 2) + " dB",
                                  kMaxLevelDeviation, {"active_level_db", "set.deviation_db"}});
        if (lim.set[kMaxLevelSpread] && s.levels && s.highestDb - s.lowestDb > lim.value[kMaxLevelSpread]) {
            /* The set fails: every row says so, and the files at either
               end of the spread have their level marked too. */
            std::vector<std::string> cells = {"set.spread_db"};
            // Both ends were copied from these levels, so equality finds them, and several files
            // may share an end.
            if (hasLevel(f) && (f.levels.activeDb == s.lowestDb || f.levels.activeDb == s.highestDb))
                cells.push_back("active_level_db");
            f.problems.push_back({name(kMaxLevelSpread) + "the set's active levels spread " +
                                      decimals(s.highestDb - s.lowestDb, 2) + " dB (" + decimals(s.lowestDb, 2) +
                                      " .. " + decimals(s.highestDb, 2) + " dB), more than " +
                                      decimals(lim.value[kMaxLevelSpread], 2) + " dB",
                                  kMaxLevelSpread, cells});
        }
        if (lim.set[kMaxTotalBytes] && s.totalBytes > lim.count[kMaxTotalBytes])
            f.problems.push_back({name(kMaxTotalBytes) + "the set's " + std::to_string(s.totalBytes) +
                                      " bytes are more than " + std::to_string(lim.count[kMaxTotalBytes]),
                                  kMaxTotalBytes, {"set.total_bytes"}});
        // Worked out again from the whole list, so problems found before this call still fail the
        // file, and an unmeasured one fails even with an empty list.
        f.pass = f.measured && f.problems.empty();
    }
}

void judgeScript(std::vector<Figures> &fs, const SetFigures &, const Limits &)
{
    /* The speaking rates, against the median of those of the set. */
    std::vector<RateEntry> rates;
    // Maps a place in rates back to its file, as files without a rate are skipped: if only files 0
    // and 2 have one, problems[1] belongs to fs[2]. Both vectors must grow together.
    std::vector<size_t> of;
    for (size_t i = 0; i < fs.size(); i++)
        if (fs[i].syllablesPerSecond) {
            rates.push_back({*fs[i].syllables, fs[i].syllablesPerSecond});
            of.push_back(i);
        }
    const RateVerdict v = judgeRates(rates);
    for (size_t k = 0; k < of.size(); k++)
        if (!v.problems[k].empty()) {
            Figures &f = fs[of[k]];
            // The -1 says that no limit of the table is broken, while the cell still names the
            // figure at fault.
            f.problems.push_back({"rate: " + v.problems[k], -1, {"syllables_per_second"}});
            f.pass = false;
        }
}

std::string setJson(const SetFigures &s, const std::vector<Figures> &fs, const Figures &f)
{
    const bool lv = s.levels > 0;
    // A figure that does not exist is written as null, since 0.00 would read as a real level or
    // deviation.
    auto num = [](bool have, double v) { return have ? decimals(v, 2) : std::string("null"); };
    double dev = 0;
    const bool hd = levelDeviation(f, s, dev);
    std::string o = "{\"files\":" + std::to_string(s.files) + ",\"levels\":" + std::to_string(s.levels);
    o += ",\"deviation_db\":" + num(hd, dev);
    o += ",\"median_level_db\":" + num(lv, s.medianDb);
    o += ",\"lowest_level_db\":" + num(lv, s.lowestDb);
    o += ",\"highest_level_db\":" + num(lv, s.highestDb);
    o += ",\"spread_db\":" + num(lv, s.highestDb - s.lowestDb);
    o += ",\"farthest\":[";
    for (size_t i = 0; i < s.farthest.size(); i++) {
        const Figures &g = fs[s.farthest[i]];
        o += std::string(i ? "," : "") + "{\"deviation_db\":" + decimals(g.levels.activeDb - s.medianDb, 2) +
             ",\"file\":" + json(g.file) + "}";
    }
    return o + "],\"total_bytes\":" + std::to_string(s.totalBytes) + "}";
}

std::string setText(const SetFigures &s, const std::vector<Figures> &fs)
{
    std::string o = "set: " + std::to_string(s.files) + (s.files == 1 ? " file" : " files");
    if (s.levels < s.files)
        o += " (" + std::to_string(s.levels) + " with an active level)";
    if (s.levels) {
        o += ", median level " + decimals(s.medianDb, 2) + " dB, spread " + decimals(s.highestDb - s.lowestDb, 2) +
             " dB (" + decimals(s.lowestDb, 2) + " .. " + decimals(s.highestDb, 2) + ")";
        // When every level equals the median the list is empty, and the word "farthest" is left
        // out with it.
        for (size_t i = 0; i < s.farthest.size(); i++) {
            const Figures &g = fs[s.farthest[i]];
            o += std::string(i ? ", " : ", farthest ") + shown(g.file) + " " +
                 signedDb(g.levels.activeDb - s.medianDb);
        }
    }
    return o + ", " + std::to_string(s.totalBytes) + " bytes\n";
}

}  // namespace wvetool
