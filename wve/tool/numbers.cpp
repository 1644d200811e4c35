/* The numbers of the command line and of limits files. */
#include "numbers.h"
#include "options.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace wvetool {

namespace {

// Turns text from the command line or a limits file into checked numbers, and a failed check into
// an error text naming the option. Both parsers write the caller's value only after the last test,
// so a refusal leaves it as it was. They end a refusal through refuse, which fills err and gives
// the false they return. headerFieldOptions runs the whole-number parser on two options and prints
// the error itself.
std::string bound(double x)
{
    char b[32];
    std::snprintf(b, sizeof b, "%.15g", x);
    return b;
}

bool refuse(const std::string &name, const std::string &s, const char *what, bool rangeSaid, const std::string &lo,
            const std::string &hi, const char *unit, std::string &err)
{
    err = name + " takes " + what;
    if (rangeSaid)
        err += " from " + lo + " to " + hi;
    err += std::string(unit) + ", not '" + s + "'";
    return false;
}

bool isDecimal(const std::string &s)
{
    if (s.empty())
        return false;
    size_t i = s[0] == '+' || s[0] == '-' ? 1 : 0, digits = 0;
    for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; i++)
        digits++;
    if (i < s.size() && s[i] == '.')
        for (i++; i < s.size() && s[i] >= '0' && s[i] <= '9'; i++)
            digits++;
    // One digit on either side of the point is enough: "5." and ".5" pass, "." and "+" do not.
    if (!digits)
        return false;
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        i++;
        if (i < s.size() && (s[i] == '+' || s[i] == '-'))
            i++;
        // Refuses "1e" and "1e+"; "1ex" gets past here and fails at the last test, with i short of
        // the end.
        if (i == s.size())
            return false;
        for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; i++) {
        }
    }
    return i == s.size();
}

}  // namespace

bool parseDecimal(const std::string &name, const std::string &s, const NumberRule &rule, double &v,
                  std::string &err)
{
    auto no = [&] { return refuse(name, s, rule.what, rule.rangeSaid, bound(rule.lo), bound(rule.hi), rule.unit, err); };
    if (!isDecimal(s))
        return no();
    /* A number too small to hold is 0 or the nearest; one too large is
       infinite and beyond every range. */
    const double x = std::strtod(s.c_str(), nullptr);
    // The finite test is needed besides the range: with an infinite hi, the infinity that "1e999"
    // gives would pass.
    if (!std::isfinite(x) || !(x >= rule.lo && x <= rule.hi))
        return no();
    v = x;
    return true;
}

bool parseWhole(const std::string &name, const std::string &s, const WholeRule &rule, uint64_t &v,
                std::string &err)
{
    uint64_t n = 0;
    bool ok = !s.empty();
    for (size_t i = 0; ok && i < s.size(); i++) {
        // With hi 65535 and n 6553, a next digit 5 passes, (65535 - 5) / 10 being 6553, but 6
        // gives 6552 and is refused. Testing d against hi first keeps the subtraction from
        // wrapping.
        const unsigned d = (unsigned)(s[i] - '0');
        /* Counted no further than hi, so that no count overflows. */
        ok = s[i] >= '0' && s[i] <= '9' && d <= rule.hi && n <= (rule.hi - d) / 10;
        if (ok)
            n = n * 10 + d;
    }
    // lo can be tested only on the finished number, as its leading digits alone may lie below it.
    if (!ok || n < rule.lo)
        return refuse(name, s, rule.what, rule.rangeSaid, std::to_string(rule.lo), std::to_string(rule.hi), "", err);
    v = n;
    return true;
}

bool headerFieldOptions(const char *cmd, const Args &a, HeaderFields &f)
{
    static const WholeRule kWord = {"a whole number", 0, 65535};
    for (const char *key : {"repeat", "silence"}) {
        const std::string *v = a.last(key);
        if (!v)
            continue;
        uint64_t n = 0;
        std::string err;
        if (!parseWhole(std::string("--") + key, *v, kWord, n, err)) {
            usageError(cmd, err);
            return false;
        }
        if (key[0] == 'r')
            f.repeats = n ? (uint16_t)n : 1;
        else
            f.silence = (uint16_t)n;
    }
    return true;
}

}  // namespace wvetool
