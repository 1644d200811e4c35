/* The limits a site sets for its prompts: one table of them (each
   limit's name, the kind of number it takes, the figure it judges and
   that figure's key in check's JSON object), their reading from the
   command line and from limits files, and the verdict, given as data. */
#ifndef WVE_PROMPT_LIMITS_H
#define WVE_PROMPT_LIMITS_H

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "options.h"

namespace wvetool {

enum LimitId { kMaxSeconds, kMaxBytes, kMinLevel, kMaxLevel, kMaxPeak, kMaxLead, kMaxTrail, kMaxClipped, kLimitCount };

/* The number a limit takes. */
enum class LimitKind { Seconds, Bytes, Decibels, Count };

struct LimitSpec {
    LimitId id;
    const char *name;      /* the long option without its dashes, and a limits file's key */
    LimitKind kind;
    const char *keys[2];   /* the figure it judges: its keys in check's JSON object (the second may be null) */
    const char *metavar;   /* the option's value in the help */
    const char *help;      /* what it asks of that figure, as the help says it */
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
};
extern const LimitDefault kDefaults[];
extern const size_t kDefaultCount;

/* The limits a prompt must keep; each is checked when it is set. */
struct Limits {
    bool set[kLimitCount] = {};
    bool byDefault[kLimitCount] = {};   /* set by its default, not given */
    double value[kLimitCount] = {};   /* seconds, dB or a count */
    uint64_t bytes = 0;               /* max-bytes */
    bool speech = false;              /* the file must hold speech (min-level's default) */
};

/* The defaults of the keys l does not set yet. */
void applyDefaults(Limits &l);

/* Sets the limit key ("max-seconds" ...) from value; false with err
   when the key or the value is not one. */
bool setLimit(Limits &l, const std::string &key, const std::string &value, std::string &err);

/* Reads "key = value" lines ('#' starts a comment) into l; false with
   err naming the file and line when one is wrong. */
bool readLimits(const std::string &path, Limits &l, std::string &err);

/* The limit options and --no-defaults, added to a command's specs. */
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
   (unless --no-defaults); false with err, the usage error's text. */
bool limitsFromArgs(const Args &a, Limits &l, std::string &err);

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

/* The verdict on f: the limits it breaks added to its problems in the
   table's order, and whether it passes (measured, and no problem). */
void judge(Figures &f, const Limits &lim);

}  // namespace wvetool

#endif
