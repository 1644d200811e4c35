/* wve: names and numbers as the commands show them, and the printer of a
   file's error. */
#include <cstdio>

#include "batch.h"
#include "text.h"
#include "tool.h"

namespace wvetool {

void fileError(const std::string &file, const std::string &reason)
{
    // Both parts are escaped before they are joined, so the newline added here is the only one in
    // the message.
    say(stderr, "wve: " + shown(file) + ": " + shown(reason) + "\n");
}

std::string shown(const std::string &s)
{
    std::string o;
    for (char ch : s) {
        // Where char is signed, a UTF-8 byte above 0x7F would be negative and fail the 0x20 test;
        // as unsigned it is kept.
        const unsigned char c = (unsigned char)ch;
        if (c >= 0x20 && c != 0x7F) {
            o += ch;
            continue;
        }
        static const char kLetters[] = "abtnvfr";   /* 7 .. 13 */
        if (c >= 7 && c <= 13) {
            o += '\\';
            // Newline is 10, so index 3 gives 'n'; escape, 27, is outside the range and becomes
            // \x1b below.
            o += kLetters[c - 7];
        } else {
            char e[8];
            std::snprintf(e, sizeof e, "\\x%02x", c);
            o += e;
        }
    }
    return o;
}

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
        // These bytes also pass the c >= 0xE0 test above and would count as three-byte leads
        // without this.
        if (c >= 0xF5)
            len = 0;
        // The length is checked first, so the loop never reads past the end of s.
        bool ok = len && i + len <= s.size();
        for (size_t k = 1; ok && k < len; k++)
            ok = ((unsigned char)s[i + k] & 0xC0) == 0x80;
        if (ok && len == 3) {   /* no overlong form, no surrogate */
            unsigned char d = (unsigned char)s[i + 1];
            ok = !(c == 0xE0 && d < 0xA0) && !(c == 0xED && d >= 0xA0);
        }
        // Refuses overlong forms below U+10000 and values past U+10FFFF.
        if (ok && len == 4) {
            unsigned char d = (unsigned char)s[i + 1];
            ok = !(c == 0xF0 && d < 0x90) && !(c == 0xF4 && d >= 0x90);
        }
        if (ok) {
            o.append(s, i, len);
            i += len;
        } else {
            // Only one byte is skipped, so a valid character right after a broken sequence
            // survives: E2 41 gives U+FFFD, then "A".
            o += "\xEF\xBF\xBD";
            i++;
        }
    }
    return o + "\"";
}

std::string seconds(uint64_t n)
{
    char buf[40];
    /* 1/8000 s is 125 millionths: six decimals always suffice. */
    std::snprintf(buf, sizeof buf, "%llu.%06llu", (unsigned long long)(n / 8000),
                  (unsigned long long)(n % 8000 * 125));
    std::string s = buf;
    // 20480 samples print as "2.560000" and are cut to "2.56"; 8000 stop at "1.00".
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

    // A dot in a directory name or at the start of the name does not count: "a.b/c" and ".x" get
    // ext appended.
    if (dot != std::string::npos && dot > start)
        return path.substr(0, dot) + ext;
    return path + ext;
}

}  // namespace wvetool
