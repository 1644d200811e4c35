/* wve: the reports, the option parser and the helpers every command shares. */
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

#include "batch.h"
#include "tool.h"

namespace wvetool {

void report(const std::string &file, const std::string &reason)
{
    say(stderr, "wve: " + shown(file) + ": " + shown(reason) + "\n");
}

std::string shown(const std::string &s)
{
    std::string o;
    for (char ch : s) {
        const unsigned char c = (unsigned char)ch;
        if (c >= 0x20 && c != 0x7F) {
            o += ch;
            continue;
        }
        static const char kLetters[] = "abtnvfr";   /* 7 .. 13 */
        if (c >= 7 && c <= 13) {
            o += '\\';
            o += kLetters[c - 7];
        } else {
            char e[8];
            std::snprintf(e, sizeof e, "\\x%02x", c);
            o += e;
        }
    }
    return o;
}

/* s as a JSON string; bytes that are not UTF-8 become U+FFFD. */
std::string json(const std::string &s)
{
    std::string o = "\"";
    for (size_t i = 0; i < s.size();) {
        unsigned char c = (unsigned char)s[i];
        if (c < 0x80) {
            if (c == '"' || c == '\\')
                o += '\\', o += (char)c;
            else if (c < 0x20) {
                char e[8];
                std::snprintf(e, sizeof e, "\\u%04x", c);
                o += e;
            } else
                o += (char)c;
            i++;
            continue;
        }
        size_t len = c >= 0xF0 && c < 0xF5 ? 4 : c >= 0xE0 ? 3 : c >= 0xC2 && c < 0xE0 ? 2 : 0;
        if (c >= 0xF5)
            len = 0;
        bool ok = len && i + len <= s.size();
        for (size_t k = 1; ok && k < len; k++)
            ok = ((unsigned char)s[i + k] & 0xC0) == 0x80;
        if (ok && len == 3) {   /* no overlong form, no surrogate */
            unsigned char d = (unsigned char)s[i + 1];
            ok = !(c == 0xE0 && d < 0xA0) && !(c == 0xED && d >= 0xA0);
        }
        if (ok && len == 4) {
            unsigned char d = (unsigned char)s[i + 1];
            ok = !(c == 0xF0 && d < 0x90) && !(c == 0xF4 && d >= 0x90);
        }
        if (ok) {
            o.append(s, i, len);
            i += len;
        } else {
            o += "\xEF\xBF\xBD";
            i++;
        }
    }
    return o + "\"";
}

int usageError(const char *cmd, const std::string &message)
{
    std::fprintf(stderr, "wve: %s\nTry 'wve %s%s--help'.\n", shown(message).c_str(), cmd ? cmd : "",
                 cmd ? " " : "");
    return kUsage;
}

bool Args::has(const std::string &name) const { return last(name) != nullptr; }

const std::string *Args::last(const std::string &name) const
{
    const std::string *v = nullptr;
    for (auto &o : opts)
        if (o.first == name)
            v = &o.second;
    return v;
}

bool parseArgs(const char *cmd, const std::vector<OptSpec> &specs, int argc, char **argv,
               int first, Args &out)
{
    bool names = false;

    for (int i = first; i < argc; i++) {
        std::string a = argv[i];
        if (names || a == "-" || a.size() < 2 || a[0] != '-') {
            out.names.push_back(a);
            continue;
        }
        if (a == "--") {
            names = true;
            continue;
        }
        if (a[1] == '-') {   /* --long or --long=value */
            size_t eq = a.find('=');
            std::string key = a.substr(2, eq == std::string::npos ? std::string::npos : eq - 2);
            const OptSpec *s = nullptr;
            for (auto &sp : specs)
                if (key == sp.longName)
                    s = &sp;
            if (!s)
                return usageError(cmd, "unknown option '--" + key + "'"), false;
            if (!s->value) {
                if (eq != std::string::npos)
                    return usageError(cmd, "option '--" + key + "' takes no value"), false;
                out.opts.push_back({key, ""});
            } else if (eq != std::string::npos) {
                out.opts.push_back({key, a.substr(eq + 1)});
            } else if (i + 1 < argc) {
                out.opts.push_back({key, argv[++i]});
            } else {
                return usageError(cmd, "option '--" + key + "' needs a value"), false;
            }
            continue;
        }
        for (size_t k = 1; k < a.size(); k++) {   /* -abc, -oFILE, -o FILE */
            const OptSpec *s = nullptr;
            for (auto &sp : specs)
                if (sp.shortName && sp.shortName == a[k])
                    s = &sp;
            if (!s)
                return usageError(cmd, std::string("unknown option '-") + a[k] + "'"), false;
            if (!s->value) {
                out.opts.push_back({s->longName, ""});
                continue;
            }
            if (k + 1 < a.size())
                out.opts.push_back({s->longName, a.substr(k + 1)});
            else if (i + 1 < argc)
                out.opts.push_back({s->longName, argv[++i]});
            else
                return usageError(cmd, std::string("option '-") + a[k] + "' needs a value"), false;
            break;
        }
    }
    return true;
}

int beginCommand(const char *cmd, std::vector<OptSpec> specs, const char *help, int argc, char **argv,
                 Args &out)
{
    specs.push_back({'h', "help", false});
    if (!parseArgs(cmd, specs, argc, argv, 2, out))
        return kUsage;
    if (out.has("help")) {
        std::fputs(help, stdout);
        return kOk;
    }
    if (out.names.empty())
        return usageError(cmd, "no file given");
    return kGoOn;
}

std::string seconds(uint64_t n)
{
    char buf[40];
    /* 1/8000 s is 125 millionths: six decimals always suffice. */
    std::snprintf(buf, sizeof buf, "%llu.%06llu", (unsigned long long)(n / 8000),
                  (unsigned long long)(n % 8000 * 125));
    std::string s = buf;
    while (s.size() > s.find('.') + 3 && s.back() == '0')
        s.pop_back();
    return s;
}

std::string baseName(const std::string &path)
{
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string replaceExtension(const std::string &path, const std::string &ext)
{
    size_t slash = path.rfind('/');
    size_t start = slash == std::string::npos ? 0 : slash + 1;
    size_t dot = path.rfind('.');

    if (dot != std::string::npos && dot > start)
        return path.substr(0, dot) + ext;
    return path + ext;
}

}  // namespace wvetool
