/* Measuring a file: its 8000 Hz sound through the core's meter and
   libebur128 (true peak, integrated loudness), then the limits. */
#include "measure.h"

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
#include "core/clip.h"
#include "core/count.h"
#include "core/header.h"
#include "input.h"
#include "resampled.h"
#include "tool.h"

using namespace wvecore;

namespace wvetool {

const char *const kLimitNames[7] = {"max-seconds", "max-bytes", "min-level", "max-level",
                                    "max-peak",    "max-lead",  "max-trail"};

/* A decimal number: a sign, digits with a point among them, and a
   power of ten ("-19.5", "3", ".5", "1e3"); not the hexadecimal, the
   infinity or the NaN that strtod also takes. */
static bool decimal(const std::string &s)
{
    size_t i = s[0] == '+' || s[0] == '-' ? 1 : 0, digits = 0;
    for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; i++)
        digits++;
    if (i < s.size() && s[i] == '.')
        for (i++; i < s.size() && s[i] >= '0' && s[i] <= '9'; i++)
            digits++;
    if (!digits)
        return false;
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        i++;
        if (i < s.size() && (s[i] == '+' || s[i] == '-'))
            i++;
        if (i == s.size())
            return false;
        for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; i++) {
        }
    }
    return i == s.size();
}

bool setLimit(Limits &l, const std::string &key, const std::string &value, std::string &err)
{
    char *end = nullptr;
    errno = 0;
    const double v = std::strtod(value.c_str(), &end);
    const bool number = decimal(value) && end && !*end && errno == 0 && std::isfinite(v);
    const bool seconds = key == "max-seconds" || key == "max-lead" || key == "max-trail";
    const bool db = key == "min-level" || key == "max-level" || key == "max-peak";
    if (key == "max-bytes") {
        bool whole = !value.empty() && value.size() <= 19;
        for (char c : value)
            whole &= c >= '0' && c <= '9';
        if (!whole) {
            err = "max-bytes takes a whole number of bytes, not '" + value + "'";
            return false;
        }
        l.maxBytes = std::strtoull(value.c_str(), nullptr, 10);
        return true;
    }
    if (!seconds && !db) {
        err = "unknown limit '" + key + "'";
        return false;
    }
    if (seconds && !(number && v >= 0)) {
        err = key + " takes a number of seconds, not '" + value + "'";
        return false;
    }
    if (db && !(number && v >= -200 && v <= 200)) {
        err = key + " takes a number of dB from -200 to 200, not '" + value + "'";
        return false;
    }
    std::optional<double> *slot = key == "max-seconds" ? &l.maxSeconds
                                  : key == "max-lead"  ? &l.maxLead
                                  : key == "max-trail" ? &l.maxTrail
                                  : key == "min-level" ? &l.minLevel
                                  : key == "max-level" ? &l.maxLevel
                                                       : &l.maxPeak;
    *slot = v;
    return true;
}

void addLimitOptions(std::vector<OptSpec> &specs)
{
    for (const char *k : kLimitNames)
        specs.push_back({0, k, true});
}

bool limitsFromArgs(const Args &a, Limits &l, std::string &err)
{
    for (auto &o : a.opts)
        if (o.first == "limits" && !readLimits(o.second, l, err))
            return false;
    for (auto &o : a.opts)
        for (const char *k : kLimitNames)
            if (o.first == k && !setLimit(l, o.first, o.second, err)) {
                err = "--" + err;
                return false;
            }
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
        const ssize_t n = read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR)
            continue;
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

/* What every measurement feeds: the meter, libebur128 and the capture. */
struct Gauge {
    Meter meter;
    ebur128_state *r128;
    const Capture &cap;
    uint64_t n = 0;

    explicit Gauge(const Capture &c)
        : meter(8000), r128(ebur128_init(1, 8000, EBUR128_MODE_I | EBUR128_MODE_TRUE_PEAK)), cap(c)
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
        if (!cap.clips->empty() && cap.clips->back().second == i)
            cap.clips->back().second = i + 1;
        else
            cap.clips->push_back({i, i + 1});
    }
    void feed(const float *x, size_t k)
    {
        meter.feed(x, k);
        if (r128)
            ebur128_add_frames_float(r128, x, k);
        n += k;
    }
    void finish(Figures &f)
    {
        f.levels = meter.finish();
        f.samples = n;
        double tp = 0, lufs = 0;
        if (r128 && f.levels.energy && ebur128_true_peak(r128, 0, &tp) == EBUR128_SUCCESS && tp > 0)
            f.truePeakDb = 20 * std::log10(tp);
        /* Loudness needs one 400 ms block at least. */
        if (r128 && n >= 3200 && ebur128_loudness_global(r128, &lufs) == EBUR128_SUCCESS && std::isfinite(lufs))
            f.lufs = lufs;
        f.measured = true;
    }
};

/* A .WVE file: the header checked, the sound there decoded and measured;
   its clipped samples are its bytes at full scale. */
void measureWve(const WveFile &w, Figures &f, const Capture &cap)
{
    const SndFile &h = w.h;
    const uint64_t size = w.size;
    f.problems = headerProblems(w, f.header);
    f.bytes = size;
    if (!f.header)
        return;
    f.repeats = h.Repeats;
    f.silence = h.SilenceInTicks;
    Gauge g(cap);
    uint64_t clipped = 0;
    uint64_t left = std::min<uint64_t>(h.Samples, size - kHeaderSize), at = kHeaderSize;
    uint8_t in[8192];
    float x[8192];
    while (left) {
        const ssize_t r = pread(w.fd, in, (size_t)std::min<uint64_t>(left, sizeof in), (off_t)at);
        if (r < 0 && errno == EINTR)
            continue;
        if (r <= 0) {
            f.problems.push_back(r < 0 ? std::string("cannot be read: ") + std::strerror(errno) : "ends early");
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
    f.levels.clipped = clipped;
}

/* Another file: what convert makes of it. */
void measureSound(Input &in, Figures &f, const Capture &cap)
{
    std::string err;
    if (truncation(in, err)) {
        f.problems.push_back(err);
        return;
    }
    ReadCounts counts;
    Gauge g(cap);
    const bool ok = readResampled(in, [&](const float *x, size_t k) {
        for (size_t i = 0; i < k && (cap.samples || cap.alaw || cap.clips); i++) {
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
    /* Not sound a prompt may hold, whatever the limits. */
    if (counts.wild)
        f.problems.push_back(std::to_string(counts.wild) + (counts.wild == 1 ? " sample is" : " samples are") +
                             " beyond 1000 times full scale (made full scale)");
    const uint64_t declared = roundedCount(f.samples);
    f.bytes = kHeaderSize + declared;
    if (cap.alaw)
        cap.alaw->resize(cap.alaw->size() + (size_t)(declared - f.samples), kSilenceByte);
}

void judge(Figures &f, const Limits &lim)
{
    if (!f.measured) {
        f.pass = false;
        return;
    }
    const Levels &l = f.levels;
    const double secs = (double)f.samples / 8000;
    if (lim.maxSeconds && secs > *lim.maxSeconds)
        f.problems.push_back("max-seconds: " + decimals(secs, 3) + " s is longer than " +
                             decimals(*lim.maxSeconds, 3) + " s");
    if (lim.maxBytes && f.bytes > *lim.maxBytes)
        f.problems.push_back("max-bytes: " + std::to_string(f.bytes) + " bytes are more than " +
                             std::to_string(*lim.maxBytes));
    if (lim.minLevel && !l.active)
        f.problems.push_back("min-level: no active level (digital silence)");
    if (lim.minLevel && l.active && l.activeDb < *lim.minLevel)
        f.problems.push_back("min-level: the active level " + decimals(l.activeDb, 2) + " dB is below " +
                             decimals(*lim.minLevel, 2) + " dB");
    if (lim.maxLevel && l.active && l.activeDb > *lim.maxLevel)
        f.problems.push_back("max-level: the active level " + decimals(l.activeDb, 2) + " dB is above " +
                             decimals(*lim.maxLevel, 2) + " dB");
    if (lim.maxPeak && l.energy) {
        const bool tp = f.truePeakDb.has_value();
        const double pk = tp ? std::max(*f.truePeakDb, l.peakDb) : l.peakDb;
        if (pk > *lim.maxPeak)
            f.problems.push_back(std::string("max-peak: the ") + (tp ? "true peak " : "peak ") + decimals(pk, 2) +
                                 " dB is above " + decimals(*lim.maxPeak, 2) + " dB");
    }
    if (lim.maxLead && l.active && (double)l.lead / 8000 > *lim.maxLead)
        f.problems.push_back("max-lead: the leading silence " + decimals((double)l.lead / 8000, 3) +
                             " s is longer than " + decimals(*lim.maxLead, 3) + " s");
    if (lim.maxTrail && l.active && (double)l.trail / 8000 > *lim.maxTrail)
        f.problems.push_back("max-trail: the trailing silence " + decimals((double)l.trail / 8000, 3) +
                             " s is longer than " + decimals(*lim.maxTrail, 3) + " s");
    f.pass = f.problems.empty();
}

}  // namespace

Figures measureFile(const std::string &path, const Limits &limits, const Capture &cap)
{
    Figures f;
    f.file = path;
    Input in;
    std::string err;
    if (!in.open(path, err))
        f.problems.push_back(in.openErrno ? problemText(Problem::CannotRead, std::strerror(in.openErrno)) : err);
    else if ((f.wve = in.isWve()))
        measureWve(in.wve, f, cap);
    else
        measureSound(in, f, cap);
    judge(f, limits);
    return f;
}

std::string figuresJson(const Figures &f)
{
    const Levels &l = f.levels;
    const bool m = f.measured;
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
    o += ",\"lead_seconds\":" + num(m && l.active, (double)l.lead / 8000, 3);
    o += ",\"trail_seconds\":" + num(m && l.active, (double)l.trail / 8000, 3);
    o += ",\"bytes\":" + (f.bytes ? std::to_string(f.bytes) : std::string("null"));
    o += std::string(",\"wve\":") + (f.wve ? "true" : "false");
    o += ",\"repeats\":" + (f.header ? std::to_string(f.repeats) : std::string("null"));
    o += ",\"silence\":" + (f.header ? std::to_string(f.silence) : std::string("null"));
    o += std::string(",\"pass\":") + (f.pass ? "true" : "false") + ",\"problems\":[";
    for (size_t i = 0; i < f.problems.size(); i++)
        o += (i ? "," : "") + json(f.problems[i]);
    return o + "]}";
}

}  // namespace wvetool
