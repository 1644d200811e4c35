/* wve: names and numbers as the commands show them: plain text, JSON,
   playing times, the parts of a path. */
#ifndef WVE_TEXT_H
#define WVE_TEXT_H

#include <cstdint>
#include <string>

namespace wvetool {

/* s as plain-text output prints a name, or a message that holds one:
   each control character escaped (\t, \n, \r, \a, \b, \f, \v, the others
   and DEL as \xHH), so that no name can end a line or steer a terminal.
   Every other byte is kept. */
std::string shown(const std::string &s);

/* The default output of an input: its path with the extension replaced
   by ext (an extension is a dot after the last slash, not at the start
   of the name). */
std::string replaceExtension(const std::string &path, const std::string &ext);

/* A playing time of n samples at 8000 per second, in seconds, exactly:
   at least two decimals, more when needed ("2.56", "1.024"). */
std::string seconds(uint64_t n);

/* The name part of a path. */
std::string baseName(const std::string &path);

/* s as a JSON string; bytes that are not UTF-8 become U+FFFD. */
std::string json(const std::string &s);

}  // namespace wvetool

#endif
