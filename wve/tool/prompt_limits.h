/* The limits a site sets for its prompts: one table of them (each
   limit's name, the kind of number it takes, the figure it judges and
   that figure's key in check's JSON object), their reading from the
   command line and from limits files, and the verdict, given as data. */
#ifndef WVE_PROMPT_LIMITS_H
#define WVE_PROMPT_LIMITS_H

#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "options.h"

namespace wvetool {

enum LimitId {
    kMaxSeconds, kMaxBytes, kMinLevel, kMaxLevel, kMaxPeak, kMaxLead, kMaxTrail,
    kMinSeconds, kMinLead, kMinTrail, kMaxClipped, kMaxDc, kMaxNoise, kMinSnr, kMaxBandEdge, kMaxRumble,
    kMaxNameLength, kNameChars, kMaxDropout, kMaxSeam,
    kMaxLevelDeviation, kMaxLevelSpread, kMaxTotalBytes,
    kLimitCount
};

/* The value a limit takes: a number, or (Chars) a set of characters. */
enum class LimitKind { Seconds, Bytes, Decibels, Count, Fraction, Chars, Milliseconds };

struct LimitSpec {
    LimitId id;
    const char *name;      /* the long option without its dashes, and a limits file's key */
    LimitKind kind;
    const char *keys[2];   /* the figure it judges: its keys in check's JSON object (the second may be null) */
    const char *metavar;   /* the option's value in the help */
    const char *help;      /* what it asks of that figure, as the help says it */
    bool wholeSet = false; /* judged on the whole set of files (prompt_set.h), not on one */
};

/* Every limit, in the order of kLimitId: the order the help lists them
   and the verdict names them. */
extern const LimitSpec kLimits[kLimitCount];

/* The safe defaults: what fails with no limit given, each the default
   of one limit's key. A key given on the command line or in a limits
   file replaces its default; --no-defaults turns them all off. A default
   whose value is null is no figure but a check of its own that the key's
   limit, given, replaces: min-level's, that the file holds speech. */
struct LimitDefault {
    const char *key;     /* a limit's name */
    const char *value;   /* as a limits file gives it, or null */
    const char *help;    /* what it fails, as the help says it */
    bool speechOnly = false;   /* not a default of music and tones */
};
extern const LimitDefault kDefaults[];
extern const size_t kDefaultCount;

/* The limits a prompt must keep; each is checked when it is set. */
struct Limits {
    bool set[kLimitCount] = {};
    bool byDefault[kLimitCount] = {};   /* set by its default, not given */
    double value[kLimitCount] = {};   /* seconds, dB, ms or a fraction */
    uint64_t count[kLimitCount] = {}; /* the limits that take a whole number: samples, characters or bytes */
    /* name-chars: the characters a name may hold, or (dos) an 8.3 name in
       capitals; its value as given, for the problem's words. */
    bool nameChar[256] = {};
    bool dosNames = false;
    std::string nameCharsGiven;
    bool loop = false;                /* --loop: every file checked as played in a loop (its seam) */
    bool speech = false;              /* the file must hold speech (min-level's default) */
};

/* What a prompt holds, which sets the limits it is judged by: speech
   (every file without a manifest), music (on hold) or a tone. */
enum PromptKind { kSpeech, kMusic, kTone, kKindCount };
extern const char *const kKindNames[kKindCount];   /* "speech", "music", "tone" */

/* The kind named name; false when there is none. */
bool kindNamed(const std::string &name, PromptKind &kind);

/* The limits of each kind, by PromptKind. */
using KindLimits = std::array<Limits, kKindCount>;

/* Whether a limit of the whole set is given: then no row can be judged
   before every file is measured. */
bool anySetLimit(const Limits &l);

/* The defaults of kind for the keys l does not set yet. */
void applyDefaults(Limits &l, PromptKind kind = kSpeech);

/* base with the limits over sets in place of its own (a manifest's row
   over its kind's limits). */
Limits overridden(const Limits &base, const Limits &over);

/* Sets the limit key ("max-seconds" ...) from value; false with err
   when the key or the value is not one. */
bool setLimit(Limits &l, const std::string &key, const std::string &value, std::string &err);

/* Reads "key = value" lines ('#' starts a comment) into l: those before
   any section line ("[music]") into every kind's, those after one into
   that kind's alone. The limits of the whole set take no section. False
   with err naming the file and line when one is wrong. */
bool readLimits(const std::string &path, KindLimits &l, std::string &err);

/* The limit options, --loop and --no-defaults, added to a command's specs. */
void addLimitOptions(std::vector<OptSpec> &specs);

/* The limit options as help lists them, each line led by two blanks:
   one line each with what it asks (check), or all of them and --limits
   on lines of at most 78 columns (report). */
std::string limitOptionsHelp();
std::string limitOptionsList();

/* The defaults as help lists them: a line each, led by two blanks. */
std::string limitDefaultsHelp();

/* The limits of a command line: the --limits files first, then the limit
   options in their order, then the defaults of the keys neither gave
   (unless --no-defaults); false with err, the usage error's text. The
   first form gives speech's limits, the second every kind's. */
bool limitsFromArgs(const Args &a, Limits &l, std::string &err);
bool limitsFromArgs(const Args &a, KindLimits &l, std::string &err);

/* Why a file does not pass: its text as check prints it and, for a
   broken limit, which limit and the keys of the figures that break it. */
struct Problem {
    Problem(std::string t) : text(std::move(t)) {}   /* the file's own */
    Problem(std::string t, int l, std::vector<std::string> c) : text(std::move(t)), limit(l), cells(std::move(c)) {}
    std::string text;
    int limit = -1;                  /* a LimitId, or -1: the file itself */
    std::vector<std::string> cells;  /* keys of check's JSON object */
};

struct Figures;

/* What a name limit (max-name-length, name-chars) set in lim finds wrong
   with the name of a file, without its directory ("" when nothing), as
   the verdict words it after the limit's name. */
std::string nameProblem(LimitId id, const std::string &name, const Limits &lim);

/* The verdict on f: the limits it breaks added to its problems in the
   table's order, and whether it passes (measured, and no problem). The
   limits of the whole set are left to judgeSet (prompt_set.h). */
void judge(Figures &f, const Limits &lim);

}  // namespace wvetool

#endif
