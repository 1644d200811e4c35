/* The limits: their table, their reading and the verdict. */
#include "prompt_limits.h"
#include "io.h"
#include "measure.h"
#include "numbers.h"
#include "options.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <new>
#include <utility>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>


namespace wvetool {

const LimitSpec kLimits[kLimitCount] = {
    {kMaxSeconds, "max-seconds", LimitKind::Seconds, {"seconds", nullptr}, "S", "the sound at most S seconds long"},
    {kMaxBytes, "max-bytes", LimitKind::Bytes, {"bytes", nullptr}, "N",
     "the .WVE file (or what convert makes) at most N bytes"},
    {kMinLevel, "min-level", LimitKind::Decibels, {"active_level_db", nullptr}, "DB", "the active level at least DB"},
    {kMaxLevel, "max-level", LimitKind::Decibels, {"active_level_db", nullptr}, "DB", "the active level at most DB"},
    {kMaxPeak, "max-peak", LimitKind::Decibels, {"peak_db", "true_peak_db"}, "DB",
     "the true peak (and the sample peak) at most DB"},
    {kMaxLead, "max-lead", LimitKind::Seconds, {"lead_seconds", nullptr}, "S",
     "at most S seconds of silence before the speech"},
    {kMaxTrail, "max-trail", LimitKind::Seconds, {"trail_seconds", nullptr}, "S",
     "at most S seconds of silence after it"},
    {kMaxClipped, "max-clipped", LimitKind::Count, {"clipped", nullptr}, "N", "at most N clipped samples"},
};

/* Each is wrong on any line, whatever the site. The dropout's and the
   seam's keys come with their detectors; a key the table does not hold
   has no default. */
const LimitDefault kDefaults[] = {
    {"max-clipped", "0", "any clipped sample"},
    {"max-peak", "0", "a true peak above 0 dBFS"},
    {"min-level", nullptr, "no speech: digital silence, or nothing in the band 200-3400 Hz 9 dB above its noise floor"},
    {"max-dropout", "100", "a dropout in the speech longer than 100 ms"},
    {"max-seam", "-12", "with repeats, a click where the end meets the start: a jump above a quarter of the local peak"},
};
const size_t kDefaultCount = sizeof kDefaults / sizeof kDefaults[0];

static const LimitSpec *limitNamed(const std::string &key)
{
    for (const LimitSpec &s : kLimits)
        if (key == s.name)
            return &s;
    return nullptr;
}

bool setLimit(Limits &l, const std::string &key, const std::string &value, std::string &err)
{
    const LimitSpec *spec = limitNamed(key);
    if (!spec) {
        err = "unknown limit '" + key + "'";
        return false;
    }
    bool ok = false;
    switch (spec->kind) {
    case LimitKind::Bytes:
        ok = parseWhole(key, value, {"a whole number of bytes", 0, 9999999999999999999ull, false}, l.bytes, err);
        break;
    case LimitKind::Seconds:
        ok = parseDecimal(key, value, {"a number of seconds", 0, HUGE_VAL, "", false}, l.value[spec->id], err);
        break;
    case LimitKind::Decibels:
        ok = parseDecimal(key, value, {"a number of dB", -200, 200}, l.value[spec->id], err);
        break;
    case LimitKind::Count: {
        uint64_t n = 0;
        if ((ok = parseWhole(key, value, {"a whole number", 0, 9999999999999999999ull, false}, n, err)))
            l.value[spec->id] = (double)n;
        break;
    }
    }
    if (ok) {
        l.set[spec->id] = true;
        l.byDefault[spec->id] = false;
    }
    return ok;
}

void applyDefaults(Limits &l)
{
    for (size_t i = 0; i < kDefaultCount; i++) {
        const LimitDefault &d = kDefaults[i];
        const LimitSpec *spec = limitNamed(d.key);
        if (!spec || l.set[spec->id])
            continue;
        std::string err;
        if (!d.value)
            l.speech = true;
        else if (setLimit(l, d.key, d.value, err))
            l.byDefault[spec->id] = true;
    }
}

void addLimitOptions(std::vector<OptSpec> &specs)
{
    for (const LimitSpec &s : kLimits)
        specs.push_back({0, s.name, true});
    specs.push_back({0, "no-defaults", false});
}

std::string limitOptionsHelp()
{
    std::string o;
    for (const LimitSpec &s : kLimits) {
        std::string opt = std::string("  --") + s.name + " " + s.metavar;
        opt.resize(std::max<size_t>(opt.size() + 1, 22), ' ');
        o += opt + s.help + "\n";
    }
    return o;
}

std::string limitOptionsList()
{
    std::vector<std::string> items;
    for (const LimitSpec &s : kLimits)
        items.push_back(std::string("--") + s.name + " " + s.metavar);
    items.push_back("--limits FILE");
    items.push_back("--no-defaults");
    std::string o, line = " ";
    for (size_t i = 0; i < items.size(); i++) {
        const std::string item = " " + items[i] + (i + 1 < items.size() ? "," : "");
        if (line.size() + item.size() > 78) {
            o += line + "\n";
            line = " ";
        }
        line += item;
    }
    return o + line + "\n";
}

std::string limitDefaultsHelp()
{
    std::string o;
    for (size_t i = 0; i < kDefaultCount; i++) {
        const LimitDefault &d = kDefaults[i];
        if (!limitNamed(d.key))
            continue;
        std::string key = std::string("  ") + d.key + (d.value ? std::string(" ") + d.value : "");
        key.resize(std::max<size_t>(key.size() + 1, 22), ' ');
        /* The words wrapped at 78 columns under their own start. */
        std::string line = key;
        size_t at = 0;
        const std::string words = d.help;
        while (at < words.size()) {
            size_t end = words.find(' ', at);
            if (end == std::string::npos)
                end = words.size();
            const std::string w = words.substr(at, end - at);
            if (line.size() > 22 && line.size() + 1 + w.size() > 78) {
                o += line + "\n";
                line = std::string(22, ' ') + w;
            } else {
                line += (line.size() > key.size() ? " " : "") + w;
            }
            at = end + 1;
        }
        o += line + "\n";
    }
    return o;
}

bool limitsFromArgs(const Args &a, Limits &l, std::string &err)
{
    for (auto &o : a.opts)
        if (o.first == "limits" && !readLimits(o.second, l, err))
            return false;
    for (auto &o : a.opts)
        for (const LimitSpec &s : kLimits)
            if (o.first == s.name && !setLimit(l, o.first, o.second, err)) {
                err = "--" + err;
                return false;
            }
    if (!a.has("no-defaults"))
        applyDefaults(l);
    return true;
}

/* The most bytes a limits file may hold: a few hundred make one, and
   a pipe or device that never ends is refused at this point. */
constexpr size_t kLimitsCap = 1 << 20;

/* The whole of a limits file, a regular file or a pipe of at most
   kLimitsCap bytes; false with err (its reason alone) when it is not. */
static bool slurpLimits(int fd, std::string &text, std::string &err)
{
    struct stat st;
    if (fstat(fd, &st) != 0) {
        err = std::strerror(errno);
        return false;
    }
    if (!S_ISREG(st.st_mode) && !S_ISFIFO(st.st_mode)) {
        err = S_ISDIR(st.st_mode) ? "is a directory" : "not a regular file or a pipe";
        return false;
    }
    char buf[65536];
    for (;;) {
        const ssize_t n = readSome(fd, buf, sizeof buf);
        if (n < 0) {
            err = std::strerror(errno);
            return false;
        }
        if (n == 0)
            return true;
        if (text.size() + (size_t)n > kLimitsCap) {
            err = "more than 1 MiB, which is no limits file";
            return false;
        }
        text.append(buf, (size_t)n);
    }
}

bool readLimits(const std::string &path, Limits &l, std::string &err)
{
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        err = path + ": " + std::strerror(errno);
        return false;
    }
    std::string text, why;
    bool read = false;
    try {
        read = slurpLimits(fd, text, why);
    } catch (const std::bad_alloc &) {
        why = std::strerror(ENOMEM);
    }
    close(fd);
    if (!read) {
        err = path + ": " + why;
        return false;
    }
    try {
        if (text.compare(0, 3, "\xEF\xBB\xBF") == 0)   /* a UTF-8 byte-order mark */
            text.erase(0, 3);
        auto trim = [](std::string s) {
            const char *ws = " \t\r\n";
            s.erase(0, s.find_first_not_of(ws) == std::string::npos ? s.size() : s.find_first_not_of(ws));
            s.erase(s.find_last_not_of(ws) + 1);
            return s;
        };
        std::vector<std::pair<std::string, unsigned>> keys;   /* each key and its line */
        unsigned line = 0;
        for (size_t at = 0; at < text.size();) {
            line++;
            size_t nl = text.find('\n', at);
            if (nl == std::string::npos)
                nl = text.size();
            std::string s = text.substr(at, nl - at);
            at = nl + 1;
            auto fail = [&](const std::string &w) {
                err = path + ":" + std::to_string(line) + ": " + w;
                return false;
            };
            if (s.find('\0') != std::string::npos)
                return fail("a NUL byte, which no text holds");
            if (s.find('#') != std::string::npos)
                s.erase(s.find('#'));
            s = trim(s);
            if (s.empty())
                continue;
            const size_t eq = s.find('=');
            if (eq == std::string::npos)
                return fail("not a 'key = value' line");
            const std::string key = trim(s.substr(0, eq));
            if (!setLimit(l, key, trim(s.substr(eq + 1)), why))
                return fail(why);
            for (auto &k : keys)
                if (k.first == key)
                    return fail(key + " is set on line " + std::to_string(k.second) + " already");
            keys.push_back({key, line});
        }
        return true;
    } catch (const std::bad_alloc &) {
        err = path + ": " + std::strerror(ENOMEM);
        return false;
    }
}


void judge(Figures &f, const Limits &lim)
{
    if (!f.measured) {
        f.pass = false;
        return;
    }
    const wvecore::Levels &l = f.levels;
    auto broken = [&](LimitId id, const std::string &text, std::vector<std::string> cells) {
        f.problems.push_back({std::string(kLimits[id].name) + ": " + text + (lim.byDefault[id] ? " (default)" : ""),
                              id, std::move(cells)});
    };
    auto cell = [](LimitId id) { return std::vector<std::string>{kLimits[id].keys[0]}; };
    for (const LimitSpec &s : kLimits) {
        /* min-level's default: the file holds speech. */
        if (s.id == kMinLevel && lim.speech && !(l.active && l.speech))
            f.problems.push_back({std::string(s.name) + ": no speech, " +
                                      (l.active ? "nothing above the noise floor" : "digital silence") + " (default)",
                                  s.id, cell(s.id)});
        if (!lim.set[s.id])
            continue;
        const double v = lim.value[s.id];
        switch (s.id) {
        case kMaxSeconds: {
            const double secs = (double)f.samples / 8000;
            if (secs > v)
                broken(s.id, decimals(secs, 3) + " s is longer than " + decimals(v, 3) + " s", cell(s.id));
            break;
        }
        case kMaxBytes:
            if (f.bytes > lim.bytes)
                broken(s.id, std::to_string(f.bytes) + " bytes are more than " + std::to_string(lim.bytes), cell(s.id));
            break;
        case kMinLevel:
            if (!l.active)
                broken(s.id, "no active level (digital silence)", cell(s.id));
            else if (l.activeDb < v)
                broken(s.id, "the active level " + decimals(l.activeDb, 2) + " dB is below " + decimals(v, 2) + " dB",
                       cell(s.id));
            break;
        case kMaxLevel:
            if (l.active && l.activeDb > v)
                broken(s.id, "the active level " + decimals(l.activeDb, 2) + " dB is above " + decimals(v, 2) + " dB",
                       cell(s.id));
            break;
        case kMaxPeak: {
            /* The higher of the two peaks is judged; the cells are those
               of each peak above the limit. */
            if (!l.energy)
                break;
            const bool tp = f.truePeakDb.has_value();
            const double pk = tp ? std::max(*f.truePeakDb, l.peakDb) : l.peakDb;
            if (pk <= v)
                break;
            std::vector<std::string> cells;
            if (l.peakDb > v)
                cells.push_back(s.keys[0]);
            if (tp && *f.truePeakDb > v)
                cells.push_back(s.keys[1]);
            broken(s.id, std::string("the ") + (tp ? "true peak " : "peak ") + decimals(pk, 2) + " dB is above " +
                             decimals(v, 2) + " dB",
                   cells);
            break;
        }
        case kMaxLead:
        case kMaxTrail: {
            const bool lead = s.id == kMaxLead;
            const double secs = (double)(lead ? l.lead : l.trail) / 8000;
            if (l.active && secs > v)
                broken(s.id, std::string(lead ? "the leading" : "the trailing") + " silence " + decimals(secs, 3) +
                                 " s is longer than " + decimals(v, 3) + " s",
                       cell(s.id));
            break;
        }
        case kMaxClipped:
            if ((double)l.clipped > v)
                broken(s.id, std::to_string(l.clipped) + (l.clipped == 1 ? " sample is" : " samples are") +
                                 " clipped, more than " + decimals(v, 0),
                       cell(s.id));
            break;
        case kLimitCount:
            break;
        }
    }
    f.pass = f.problems.empty();
}

}  // namespace wvetool
