/* The limits: their table, their reading and the verdict. */
#include "prompt_limits.h"
#include "io.h"
#include "measure.h"
#include "numbers.h"
#include "options.h"
#include "text.h"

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

// Reads the limits a prompt is held to and decides whether a file's measured figures keep them.
// One table drives the parsing, the help texts and the verdict, so a limit is described in a
// single row. limitsFromArgs gathers the values for the kinds of prompt, first from limits files,
// then from the options, then from the defaults, with setLimit as the common way in. judge
// compares the figures with the values set and appends a problem for a limit broken. It also takes
// rows as kLimits[id], so the rows must stand in the order of the ids.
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
    {kMinSeconds, "min-seconds", LimitKind::Seconds, {"seconds", nullptr}, "S", "the sound at least S seconds long"},
    {kMinLead, "min-lead", LimitKind::Seconds, {"lead_seconds", nullptr}, "S",
     "at least S seconds of silence before the speech"},
    {kMinTrail, "min-trail", LimitKind::Seconds, {"trail_seconds", nullptr}, "S",
     "at least S seconds of silence after it"},
    {kMaxClipped, "max-clipped", LimitKind::Count, {"clipped", nullptr}, "N", "at most N clipped samples"},
    {kMaxDc, "max-dc", LimitKind::Fraction, {"dc", nullptr}, "F", "the DC offset at most F of full scale either way"},
    {kMaxNoise, "max-noise", LimitKind::Decibels, {"noise_db", nullptr}, "DB", "the noise floor at most DB"},
    {kMinSnr, "min-snr", LimitKind::Decibels, {"snr_db", nullptr}, "DB", "the level at least DB above the noise floor"},
    {kMaxBandEdge, "max-band-edge", LimitKind::Decibels, {"band_edge_db", nullptr}, "DB",
     "the energy from 3400 Hz up at most DB against 300-3400 Hz"},
    {kMaxRumble, "max-rumble", LimitKind::Decibels, {"rumble_db", nullptr}, "DB",
     "the energy below 200 Hz at most DB against 300-3400 Hz"},
    {kMaxNameLength, "max-name-length", LimitKind::Count, {"file", nullptr}, "N",
     "the file's name at most N characters long"},
    {kNameChars, "name-chars", LimitKind::Chars, {"file", nullptr}, "SET",
     "a name of SET's characters, or dos (8.3 in capitals)"},
    {kMaxDropout, "max-dropout", LimitKind::Milliseconds, {"dropout_ms", nullptr}, "MS",
     "no dropout longer than MS ms inside the speech"},
    {kMaxSeam, "max-seam", LimitKind::Decibels, {"seam", nullptr}, "DB",
     "the loop's seam at most DB against the local peak"},
    {kMaxLevelDeviation, "max-level-deviation", LimitKind::Decibels, {"active_level_db", "set.deviation_db"}, "DB",
     "the active level at most DB from the set's median", true},
    {kMaxLevelSpread, "max-level-spread", LimitKind::Decibels, {"set.spread_db", nullptr}, "DB",
     "the set's active levels at most DB apart", true},
    {kMaxTotalBytes, "max-total-bytes", LimitKind::Bytes, {"set.total_bytes", nullptr}, "N",
     "the set's .WVE bytes (or what convert makes) at most N", true},
};

/* Each is wrong on any line, whatever the site. The dropout's and the
   seam's keys come with their detectors; a key the table does not hold
   has no default. */
const LimitDefault kDefaults[] = {
    {"max-clipped", "0", "any clipped sample"},
    {"max-peak", "0", "a true peak above 0 dBFS"},
    {"min-level", nullptr, "no speech: digital silence, or nothing in the band 200-3400 Hz 9 dB above its noise floor",
     true},
    {"max-dropout", "100", "a dropout in the speech longer than 100 ms", true},
    {"max-seam", "-12", "with repeats, a click where the end meets the start: a jump above a quarter of the local peak"},
};
// Counted from the array itself, so a default added above is picked up by applyDefaults and
// limitDefaultsHelp without another change.
const size_t kDefaultCount = sizeof kDefaults / sizeof kDefaults[0];

// A linear search by exact, case-sensitive name. The null for an unknown key is what setLimit
// turns into its error and what makes the defaults pass over a key without a row.
static const LimitSpec *limitNamed(const std::string &key)
{
    for (const LimitSpec &s : kLimits)
        if (key == s.name)
            return &s;
    return nullptr;
}

namespace {

/* name-chars's value: "dos", or characters and ranges of them (A-Z), a
   dash first or last standing for itself. */
bool setNameChars(Limits &l, const std::string &key, const std::string &value, std::string &err)
{
    // The set is built in a local table and copied into l at the end, so a value refused halfway
    // leaves l as it was.
    bool in[256] = {};
    bool ok = !value.empty();
    // The word is tested before the characters are read, so dos cannot mean the set of d, o and s;
    // another order of the letters, such as sod, does.
    if (value == "dos") {
        l.dosNames = true;
        l.nameCharsGiven = value;
        return true;
    }
    // A-Z0-9_- reads as the range A-Z, the range 0-9, then _ and -. The last dash has nothing
    // after it, so the range test fails and it stands for itself. A range moves i on by two, and
    // the loop's own step passes its end.
    for (size_t i = 0; ok && i < value.size(); i++) {
        const unsigned char lo = (unsigned char)value[i];
        unsigned char hi = lo;
        if (i + 2 < value.size() && value[i + 1] == '-') {
            hi = (unsigned char)value[i + 2];
            i += 2;
        }
        // Refuses control characters, DEL as either end, and a range that runs backwards such as
        // Z-A.
        if (lo < 0x20 || lo == 0x7F || hi < lo || hi == 0x7F)
            ok = false;
        // c is wider than a char on purpose: with hi at 0xFF an unsigned char would wrap to 0 and
        // the loop would not end.
        for (unsigned c = lo; ok && c <= hi; c++)
            in[c] = true;
    }
    if (!ok) {
        err = key + " takes a set of characters such as A-Z0-9_-, or dos, not '" + value + "'";
        return false;
    }
    std::copy(in, in + 256, l.nameChar);
    // Clears a dos given earlier, for instance in a limits file, since nameProblem looks at
    // dosNames before the table.
    l.dosNames = false;
    l.nameCharsGiven = value;
    return true;
}

/* Why name is not an 8.3 name in capitals ("" when it is one): a stem of
   one to eight characters, an extension of one to three after a dot or
   none, each of capitals, digits and the marks MS-DOS takes. */
std::string notDosName(const std::string &name)
{
    // Split at the first dot, so a second one lands in the extension and is refused there: A.B.C
    // has the extension B.C, three long, and fails on its dot. Without a dot the whole name is the
    // stem, and a name ending in its dot is refused for an empty extension.
    const size_t dot = name.find('.');
    const std::string stem = name.substr(0, dot), ext = dot == std::string::npos ? "" : name.substr(dot + 1);
    if (stem.empty() || stem.size() > 8)
        return "its name before the dot has " + std::to_string(stem.size()) + " characters, not 1 to 8";
    if (dot != std::string::npos && (ext.empty() || ext.size() > 3))
        return "its extension has " + std::to_string(ext.size()) + " characters, not 1 to 3";
    for (char ch : stem + ext) {
        const unsigned char c = (unsigned char)ch;
        // The test of c comes before strchr because strchr also finds the terminating NUL, which
        // would let a NUL byte pass as one of the marks.
        if (!((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || (c && std::strchr("!#$%&'()-@^_`{}~", c))))
            return std::string("it holds '") + ch + "'" + (c >= 'a' && c <= 'z' ? ", not in capitals" : "");
    }
    return "";
}

/* The characters of s, a UTF-8 sequence counting one. */
uint64_t characters(const std::string &s)
{
    // Counts the bytes that are not UTF-8 continuation bytes (10xxxxxx): the two bytes C3 A9 make
    // one character. The text is not checked for being valid UTF-8.
    uint64_t n = 0;
    for (char c : s)
        n += ((unsigned char)c & 0xC0) != 0x80;
    return n;
}

}  // namespace


// Whether a limit marked wholeSet is set; judge passes over these, as one file's figures cannot
// decide them.
bool anySetLimit(const Limits &l)
{
    for (const LimitSpec &s : kLimits)
        if (s.wholeSet && l.set[s.id])
            return true;
    return false;
}

// Parses value by the kind of the limit: Bytes and Count go to count[id], Chars to the name
// fields, the rest to value[id]. A later call for the same key replaces the earlier value, which
// is how options win over files. Returns false with err for an unknown key or a bad value, and
// then set[id] keeps its state.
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
        ok = parseWhole(key, value, {"a whole number of bytes", 0, 9999999999999999999ull, false},
                        l.count[spec->id], err);
        break;
    case LimitKind::Seconds:
        ok = parseDecimal(key, value, {"a number of seconds", 0, HUGE_VAL, "", false}, l.value[spec->id], err);
        break;
    case LimitKind::Decibels:
        ok = parseDecimal(key, value, {"a number of dB", -200, 200}, l.value[spec->id], err);
        break;
    case LimitKind::Count:
        // Two limits are counts, clipped samples and name length, and the message has to name the
        // right thing.
        ok = parseWhole(key, value,
                        {spec->id == kMaxClipped ? "a whole number of samples" : "a whole number of characters", 0,
                         UINT64_MAX, false},
                        l.count[spec->id], err);
        break;
    case LimitKind::Fraction:
        ok = parseDecimal(key, value, {"a fraction of full scale", 0, 1}, l.value[spec->id], err);
        break;
    case LimitKind::Chars:
        ok = setNameChars(l, key, value, err);
        break;
    case LimitKind::Milliseconds:
        ok = parseDecimal(key, value, {"a number of ms", 0, HUGE_VAL, "", false}, l.value[spec->id], err);
        break;
    }
    if (ok) {
        // A value that comes through here counts as given by the user. applyDefaults marks its own
        // afterwards, so the two steps must stay in that order.
        l.set[spec->id] = true;
        l.byDefault[spec->id] = false;
    }
    return ok;
}

// In the order of PromptKind: kindNamed turns the index straight into the enum value.
const char *const kKindNames[kKindCount] = {"speech", "music", "tone"};

// Exact, case-sensitive match; kind is left untouched when nothing matches.
bool kindNamed(const std::string &name, PromptKind &kind)
{
    for (int k = 0; k < kKindCount; k++)
        if (name == kKindNames[k]) {
            kind = (PromptKind)k;
            return true;
        }
    return false;
}

// Fills in the defaults for limits still unset, so it must run after the files and the options.
// With --max-peak -1 given, the default of 0 is passed over and the limit is not marked as a
// default. Defaults marked speechOnly are left out for music and tone.
void applyDefaults(Limits &l, PromptKind kind)
{
    for (size_t i = 0; i < kDefaultCount; i++) {
        const LimitDefault &d = kDefaults[i];
        const LimitSpec *spec = limitNamed(d.key);
        if (!spec || l.set[spec->id] || (d.speechOnly && kind != kSpeech))
            continue;
        std::string err;
        // The default without a value, min-level's, sets no number. It turns on judge's check that
        // there is speech and leaves set[kMinLevel] false.
        if (!d.value)
            l.speech = true;
        else if (setLimit(l, d.key, d.value, err))
            l.byDefault[spec->id] = true;
    }
}

// base with the limits set in over laid on top. Limits over leaves unset keep base's value, and
// loop is base's too.
Limits overridden(const Limits &base, const Limits &over)
{
    Limits l = base;
    for (const LimitSpec &s : kLimits) {
        if (!over.set[s.id])
            continue;
        // value and count are both copied, since which of them holds the number depends on the
        // limit's kind. byDefault goes along so that the problem's text still says where the limit
        // came from.
        l.set[s.id] = true;
        l.byDefault[s.id] = over.byDefault[s.id];
        l.value[s.id] = over.value[s.id];
        l.count[s.id] = over.count[s.id];
        if (s.id == kMinLevel)   /* a level given replaces the check that there is speech */
            l.speech = false;
        // The name set lives outside value and count, so its three fields have to be carried over
        // by themselves.
        if (s.id == kNameChars) {
            std::copy(over.nameChar, over.nameChar + 256, l.nameChar);
            l.dosNames = over.dosNames;
            l.nameCharsGiven = over.nameCharsGiven;
        }
    }
    return l;
}

// The limits take a value; loop and no-defaults are plain flags. limitsFromArgs also reads limits,
// which is not added here.
void addLimitOptions(std::vector<OptSpec> &specs)
{
    for (const LimitSpec &s : kLimits)
        specs.push_back({0, s.name, true});
    specs.push_back({0, "loop", false});
    specs.push_back({0, "no-defaults", false});
}

// One entry per limit, its words starting at column 22, counted from 0.
std::string limitOptionsHelp()
{
    std::string o;
    for (const LimitSpec &s : kLimits) {
        std::string opt = std::string("  --") + s.name + " " + s.metavar;
        // From 22 characters on no space would be left before the words. "  --max-level-deviation
        // DB" has 26, so it gets a line break and the resize below adds 22 spaces after it; "
        // --max-seconds S" has 17 and is padded to 22.
        if (opt.size() >= 22)   /* too long for the column: its words on the next line */
            opt += "\n";
        opt.resize(opt.back() == '\n' ? opt.size() + 22 : 22, ' ');
        o += opt + s.help + "\n";
    }
    return o;
}

// The options as a comma-separated list for a usage text, wrapped so that a line has at most 78
// characters. An item brings its own leading space, which together with the line's first one makes
// the indent of two.
std::string limitOptionsList()
{
    std::vector<std::string> items;
    for (const LimitSpec &s : kLimits)
        items.push_back(std::string("--") + s.name + " " + s.metavar);
    items.push_back("--loop");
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

// Lists the defaults with their values and what they catch. A default whose key has no row is left
// out here just as applyDefaults ignores it, so the help matches what is applied.
std::string limitDefaultsHelp()
{
    std::string o;
    for (size_t i = 0; i < kDefaultCount; i++) {
        const LimitDefault &d = kDefaults[i];
        if (!limitNamed(d.key))
            continue;
        std::string key = std::string("  ") + d.key + (d.value ? std::string(" ") + d.value : "");
        // At least one space after the key, and 22 columns where the key is shorter: "
        // max-clipped 0" has 15 characters and gets 7 spaces.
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
            // The first condition keeps a line from being broken before it holds a word when the
            // key fills just 22 columns; otherwise a long first word would leave the key on a line
            // alone.
            if (line.size() > 22 && line.size() + 1 + w.size() > 78) {
                o += line + "\n";
                line = std::string(22, ' ') + w;
            } else {
                // A line no longer than the key holds no word yet, so the first word gets no extra
                // space before it.
                line += (line.size() > key.size() ? " " : "") + w;
            }
            at = end + 1;
        }
        o += line + "\n";
    }
    return o;
}

// Sets up the limits of all kinds from the command line. The order is what gives the precedence:
// files, then options over them, then defaults for what is left. On failure err is set and kinds
// may be partly filled, so it should not be used.
bool limitsFromArgs(const Args &a, KindLimits &kinds, std::string &err)
{
    for (Limits &l : kinds)
        l.loop = a.has("loop");
    // Several files are read in the order given, and a later one replaces what an earlier one set.
    // The check for a key set twice is within one file.
    for (auto &o : a.opts)
        if (o.first == "limits" && !readLimits(o.second, kinds, err))
            return false;
    // An option goes to all kinds, over a section's value as well: with max-peak = -3 under
    // [music] and --max-peak -1, music is held to -1 like the others. Of an option repeated, the
    // last one holds.
    for (auto &o : a.opts)
        for (const LimitSpec &s : kLimits)
            for (Limits &l : kinds)
                if (o.first == s.name && !setLimit(l, o.first, o.second, err)) {
                    // setLimit's messages start with the bare key, as a limits file spells it; the
                    // dashes make it the option the user typed.
                    err = "--" + err;
                    return false;
                }
    if (!a.has("no-defaults"))
        for (int k = 0; k < kKindCount; k++)
            applyDefaults(kinds[k], (PromptKind)k);
    return true;
}

// For a caller that judges everything as speech. The sections for music and tone are still read
// and checked, and l is written when all went well.
bool limitsFromArgs(const Args &a, Limits &l, std::string &err)
{
    KindLimits kinds;
    if (!limitsFromArgs(a, kinds, err))
        return false;
    l = kinds[kSpeech];
    return true;
}

/* The most bytes a limits file may hold: a few hundred make one, and
   a pipe or device that never ends is refused at this point. */
constexpr size_t kLimitsCap = 1 << 20;

// Reads key = value lines into the limits of the kinds. Lines are applied as they are read, so
// after an error the ones before it are already in l; the caller has to give up then, as
// limitsFromArgs does.
bool readLimits(const std::string &path, KindLimits &l, std::string &err)
{
    std::string text, why;
    if (!readTextFile(path, kLimitsCap, "more than 1 MiB, which is no limits file", text, err))
        return false;
    try {
        auto trim = [](std::string s) {
            const char *ws = " \t\r\n";
            s.erase(0, s.find_first_not_of(ws));   /* npos: all of it */
            s.erase(s.find_last_not_of(ws) + 1);
            return s;
        };
        /* Each key and its line, by section (kKindCount: before any). */
        std::vector<std::pair<std::string, unsigned>> keys[kKindCount + 1];
        // kKindCount stands for the part before any section, whose keys go to all kinds. It is
        // also the index of that part's list in keys, hence the one extra element there.
        int section = kKindCount;
        unsigned line = 0;
        for (size_t at = 0; at < text.size();) {
            line++;
            // A last line without a newline ends at the end of the text. A carriage return before
            // the newline is taken off by trim, so files with CRLF line ends read the same.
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
            // Cuts at the first # wherever it stands, inside a value too. A name-chars set can
            // therefore include # through a range around it, such as !-), but not by writing it.
            if (s.find('#') != std::string::npos)
                s.erase(s.find('#'));
            s = trim(s);
            if (s.empty())
                continue;
            // A lone [ does not match, as its last character is not ], so s has at least two
            // characters here and size() - 2 cannot wrap.
            if (s.front() == '[' && s.back() == ']') {
                PromptKind kind;
                if (!kindNamed(trim(s.substr(1, s.size() - 2)), kind))
                    return fail("no kind " + s + "; the sections are [speech], [music] and [tone]");
                // A section may be opened again later; its list of keys goes on, so a key repeated
                // across the two parts is still found.
                section = kind;
                continue;
            }
            const size_t eq = s.find('=');
            if (eq == std::string::npos)
                return fail("not a 'key = value' line");
            const std::string key = trim(s.substr(0, eq));
            const LimitSpec *spec = limitNamed(key);
            // An unknown key has no spec and passes this test; setLimit below reports it.
            if (spec && spec->wholeSet && section != kKindCount)
                return fail(key + " is a limit of the whole set, which goes before any section");
            // Lines before any section always come first, so a section's value replaces the common
            // one for its kind. With max-lead = 0.5 at the top and max-lead = 2 under [music],
            // music gets 2 while speech and tone keep 0.5.
            for (int k = 0; k < kKindCount; k++)
                if ((section == kKindCount || section == k) && !setLimit(l[k], key, trim(s.substr(eq + 1)), why))
                    return fail(why);
            // Compared within the same section, so a common key set again in a section is allowed,
            // while two values in one section are an error that names the earlier line.
            for (auto &k : keys[section])
                if (k.first == key)
                    return fail(key + " is set on line " + std::to_string(k.second) + " already");
            keys[section].push_back({key, line});
        }
        return true;
    } catch (const std::bad_alloc &) {
        // Running out of memory is reported as a failure to read this file instead of ending the
        // program by an exception.
        err = path + ": " + std::strerror(ENOMEM);
        return false;
    }
}


// Why name breaks the name limit id, or "" when it keeps it. An empty name, which judge uses for
// standard input, an unset limit and an id that is no name limit all give "".
std::string nameProblem(LimitId id, const std::string &name, const Limits &lim)
{
    if (name.empty() || !lim.set[id])
        return "";
    if (id == kMaxNameLength) {
        // The length counts characters, while the set below is checked byte by byte, so a letter
        // of two bytes counts once here but needs both bytes in the set.
        const uint64_t n = characters(name);
        if (n > lim.count[id])
            return "the name '" + name + "' has " + std::to_string(n) + " characters, more than " +
                   std::to_string(lim.count[id]);
        return "";
    }
    if (id != kNameChars)
        return "";
    if (lim.dosNames) {
        const std::string why = notDosName(name);
        return why.empty() ? "" : "the name '" + name + "' is not an 8.3 name in capitals: " + why;
    }
    /* The dot before the extension is the name's own. */
    const size_t dot = name.rfind('.');
    // With the set A-Z0-9, PROMPT.WVE passes, as its last dot is exempt; A.B.WVE fails on its
    // first dot. Without a dot, npos equals no index and nothing is exempt.
    for (size_t i = 0; i < name.size(); i++)
        if (!lim.nameChar[(unsigned char)name[i]] && i != dot)
            return "the name '" + name + "' holds '" + name[i] + "', which is not of " + lim.nameCharsGiven;
    return "";
}

// Appends to f.problems, in the table's order, the limits that f breaks, and sets f.pass. Problems
// already in f are kept and count against the pass. A value exactly at its limit keeps it.
void judge(Figures &f, const Limits &lim)
{
    // A file that was not measured fails without a problem being added here, since its figures
    // mean nothing.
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
    /* The name the name limits judge: the file's own, without its
       directory; standard input has none. */
    const std::string name = f.file == "-" ? "" : baseName(f.file);
    for (const LimitSpec &s : kLimits) {
        /* min-level's default: the file holds speech. */
        if (s.id == kMinLevel && lim.speech && !(l.active && l.speech))
            f.problems.push_back({std::string(s.name) + ": no speech, " +
                                      (l.active ? "nothing above the noise floor" : "digital silence") + " (default)",
                                  s.id, cell(s.id)});
        // This comes after the speech check, because min-level's default leaves the limit unset
        // and would otherwise be skipped.
        if (!lim.set[s.id])
            continue;
        const double v = lim.value[s.id];
        switch (s.id) {
        case kMaxSeconds:
        case kMinSeconds: {
            const bool most = s.id == kMaxSeconds;
            // Lengths are in samples at 8000 Hz: 84000 samples are 10.5 s and break a max-seconds
            // of 10, while 80000 keep it.
            const double secs = (double)f.samples / 8000;
            if (most ? secs > v : secs < v)
                broken(s.id, decimals(secs, 3) + (most ? " s is longer than " : " s is shorter than ") +
                                 decimals(v, 3) + " s",
                       cell(s.id));
            break;
        }
        case kMaxBytes:
            if (f.bytes > lim.count[s.id])
                broken(s.id, std::to_string(f.bytes) + " bytes are more than " + std::to_string(lim.count[s.id]),
                       cell(s.id));
            break;
        case kMinLevel:
            // Digital silence breaks min-level, having no level that could reach it, but it keeps
            // max-level below.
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
            // The true peak may be absent, and then the sample peak is judged alone. With a sample
            // peak of -0.50 dB, a true peak of 0.30 dB and a limit of 0, the text gives 0.30 and
            // the one cell is true_peak_db.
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
        case kMaxTrail:
        case kMinLead:
        case kMinTrail: {
            const bool lead = s.id == kMaxLead || s.id == kMinLead, most = s.id == kMaxLead || s.id == kMaxTrail;
            const double secs = (double)(lead ? l.lead : l.trail) / 8000;
            // Without an active level there is no speech to measure the silence from, so neither
            // the most nor the least applies.
            if (l.active && (most ? secs > v : secs < v))
                broken(s.id, std::string(lead ? "the leading" : "the trailing") + " silence " + decimals(secs, 3) +
                                 (most ? " s is longer than " : " s is shorter than ") + decimals(v, 3) + " s",
                       cell(s.id));
            break;
        }
        case kMaxClipped:
            if (l.clipped > lim.count[s.id])
                broken(s.id, std::to_string(l.clipped) + (l.clipped == 1 ? " sample is" : " samples are") +
                                 " clipped, more than " + std::to_string(lim.count[s.id]),
                       cell(s.id));
            break;
        case kMaxDc:
            if (std::fabs(l.dc) > v)
                broken(s.id, "the DC offset " + decimals(l.dc, 5) + " is more than " + decimals(v, 5) + " from 0",
                       cell(s.id));
            break;
        case kMaxNoise:
            if (l.active && l.noiseDb > v)
                broken(s.id, "the noise floor " + decimals(l.noiseDb, 2) + " dB is above " + decimals(v, 2) + " dB",
                       cell(s.id));
            break;
        case kMinSnr:
            // Silence has no SNR and so breaks the minimum, whereas max-noise above needs an
            // active level before it judges.
            if (!l.active)
                broken(s.id, "no SNR (digital silence)", cell(s.id));
            else if (l.snrDb < v)
                broken(s.id, "the SNR " + decimals(l.snrDb, 2) + " dB is below " + decimals(v, 2) + " dB", cell(s.id));
            break;
        case kMaxBandEdge:
            // The band edge, the rumble below and the seam are optional figures; one that is
            // absent breaks nothing.
            if (f.bandEdgeDb && *f.bandEdgeDb > v)
                broken(s.id, "the energy from 3400 Hz up, " + decimals(*f.bandEdgeDb, 2) +
                                 " dB against 300-3400 Hz, is above " + decimals(v, 2) + " dB",
                       cell(s.id));
            break;
        case kMaxRumble:
            if (f.rumbleDb && *f.rumbleDb > v)
                broken(s.id, "the energy below 200 Hz, " + decimals(*f.rumbleDb, 2) +
                                 " dB against 300-3400 Hz, is above " + decimals(v, 2) + " dB",
                       cell(s.id));
            break;
        case kMaxNameLength:
        case kNameChars: {
            const std::string why = nameProblem(s.id, name, lim);
            if (!why.empty())
                broken(s.id, why, cell(s.id));
            break;
        }
        case kMaxDropout: {
            /* Each dropout beyond the limit, where it is. */
            std::string where;
            size_t count = 0;
            for (const wvecore::Dropout &d : f.dropouts) {
                // Eight samples make a millisecond: a dropout from sample 16000 to 16960 is 120 ms
                // at 2.000 s, which breaks a limit of 100. All that are too long go into one
                // problem, with their places listed.
                const double ms = (double)(d.end - d.first) / 8;
                if (ms <= v)
                    continue;
                where += std::string(count++ ? ", " : "") + decimals(ms, 0) + " ms at " +
                         decimals((double)d.first / 8000, 3) + " s";
            }
            if (count)
                broken(s.id, std::string(count == 1 ? "a dropout" : "dropouts") + " inside the speech, " + where +
                                 ", longer than " + decimals(v, 0) + " ms",
                       cell(s.id));
            break;
        }
        case kMaxSeam:
            if (f.seamDb && *f.seamDb > v)
                broken(s.id, "the loop's seam jumps " + decimals(*f.seamDb, 2) + " dB against the local peak, above " +
                                 decimals(v, 2) + " dB",
                       cell(s.id));
            break;
        // The set's limits are named here without a verdict, as they need the figures of all
        // files.
        case kMaxLevelDeviation:
        case kMaxLevelSpread:
        case kMaxTotalBytes:   /* the whole set's: judgeSet */
        case kLimitCount:
            break;
        }
    }
    // Decided by the list, so the speech check, which adds its problem without going through
    // broken, counts as well.
    f.pass = f.problems.empty();
}

}  // namespace wvetool
