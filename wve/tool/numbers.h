/* The numbers of the command line and of limits files: one parser for
   decimal numbers and one for whole numbers, each with its range, and an
   error that names the option or limit, what it takes and that range. */
#ifndef WVE_NUMBERS_H
#define WVE_NUMBERS_H

#include <cstdint>
#include <optional>
#include <string>

#include "options.h"

namespace wvetool {

/* What a number must be. The error reads "NAME takes WHAT from LO to
   HI UNIT, not 'VALUE'"; without rangeSaid, the range is kept but left out
   of the words ("max-lead takes a number of seconds, not '-1'"). */
struct NumberRule {
    const char *what;       /* "a number of dB", "a frequency" */
    double lo, hi;
    const char *unit = "";  /* after the range: " Hz" */
    bool rangeSaid = true;
};

/* s as a decimal number in rule's range into v: a sign, digits with a
   point among them, and a power of ten ("-19.5", "3", ".5", "1e3"); no
   blanks, and not the hexadecimal, infinity or NaN that strtod also
   takes. False with err naming name otherwise, v left alone. */
bool parseDecimal(const std::string &name, const std::string &s, const NumberRule &rule, double &v,
                  std::string &err);

/* The same for a whole number: decimal digits alone, leading zeros
   allowed. */
struct WholeRule {
    const char *what;   /* "a whole number", "a number of jobs" */
    uint64_t lo, hi;
    bool rangeSaid = true;
};
bool parseWhole(const std::string &name, const std::string &s, const WholeRule &rule, uint64_t &v,
                std::string &err);

/* The header fields convert and set take: -r, --repeat (0 is 1) and
   -s, --silence, each 0 .. 65535; unset when not given. False with the
   usage error for cmd printed (rc kUsage) when one is not such a number. */
struct HeaderFields {
    std::optional<uint16_t> repeats, silence;
};
bool headerFieldOptions(const char *cmd, const Args &a, HeaderFields &f);

}  // namespace wvetool

#endif
