/* The report page. Everything it needs is inside it: the style, the
   script, the figures as JSON and the sound as base64 in inert script
   elements, which the parser never runs and a name can never close
   (their text has no '<'). The table, the summary and the set's figures
   are HTML, made here from each row's object as check --json prints it;
   the script draws the pictures as rows come into view, sorts the table,
   and decodes and plays the sound on demand. */
#include "report_page.h"
#include "page_script.h"
#include "page_style.h"
#include "text.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/alaw.h"

/* The page's style (report/page.css, its lines joined) and its script
   (report/page.js, as it is), made into kPageStyle and kPageScript at
   build time. The script's decode table is the tool's A-law decoder,
   written out; the decoded values are kept in window.wveDecoded, one
   Int16Array a row, before they become floats for the audio API, and
   what plays in window.wvePlaying (the row, the time on the clock of
   window.wveAudio at which its first sample played, the samples of one
   playing and its silence), which the position mark follows. */

namespace wvetool {

namespace {

/* A JSON value as the page needs it: numbers kept as their text, so the
   exact figure goes into the cell's title as check printed it. */
struct Value {
    enum Type { Null, Bool, Number, String, Array, Object } type = Null;
    std::string text;   /* a number's text, a string's characters (UTF-8) */
    // Has a meaning for Bool alone.
    bool yes = false;
    std::vector<Value> items;
    // An object's members in the order they were read, a repeated key kept twice; dump writes them
    // back in that order, and a row's columns take theirs from it.
    std::vector<std::pair<std::string, Value>> members;

    // The first member of that name, or nullptr. A Value that is no object has no members, so
    // asking it for a key is harmless and gives nullptr. The pointer leads into this Value and
    // lasts only as long as its members are left alone.
    const Value *at(const std::string &key) const
    {
        for (auto &m : members)
            if (m.first == key)
                return &m.second;
        return nullptr;
    }
};

// A recursive descent over the text with one cursor: each method reads from the cursor and moves
// it past what it took. After a false the cursor may stand anywhere and the result may be half
// filled, so a failed parse is dropped as a whole; parsed does that by returning a fresh Value.
class Parser {
public:
    // Keeps a reference, no copy: the text has to outlive the parser. A temporary will do where
    // the parser is used up within the same expression, as in mended.
    explicit Parser(const std::string &s) : s(s) {}
    bool parse(Value &v)
    {
        // The value must be the whole text: blanks may follow it, but anything else after it fails
        // the parse.
        return value(v, 0) && (blank(), at == s.size());
    }

private:
    const std::string &s;
    // The next character to read. It never passes s.size(), which word relies on, as compare
    // throws for a start beyond the end.
    size_t at = 0;

    void blank()
    {
        while (at < s.size() && (s[at] == ' ' || s[at] == '\t' || s[at] == '\n' || s[at] == '\r'))
            at++;
    }
    bool word(const char *w)
    {
        size_t n = std::strlen(w);
        // Near the end of the text compare sees fewer than n characters and finds them unequal, so
        // no length check is needed. What follows the word is not looked at here: for nullx the
        // word matches and the caller then fails on the x.
        if (s.compare(at, n, w) != 0)
            return false;
        at += n;
        return true;
    }
    // Appends c in one to four bytes, the lead byte telling how many and each later one carrying
    // six bits. U+20AC takes three: E0 with 2 gives E2, then 80 with 2 gives 82, then 80 with 2C
    // gives AC. Surrogates must be sorted out before the call.
    static void utf8(std::string &o, uint32_t c)
    {
        if (c < 0x80)
            o += (char)c;
        else if (c < 0x800)
            o += (char)(0xC0 | c >> 6), o += (char)(0x80 | (c & 63));
        else if (c < 0x10000)
            o += (char)(0xE0 | c >> 12), o += (char)(0x80 | ((c >> 6) & 63)), o += (char)(0x80 | (c & 63));
        else
            o += (char)(0xF0 | c >> 18), o += (char)(0x80 | ((c >> 12) & 63)), o += (char)(0x80 | ((c >> 6) & 63)),
                o += (char)(0x80 | (c & 63));
    }
    // Reads four hex digits of either case. On a bad digit the cursor is already past it, so a
    // caller that wants to go on has to put the cursor back itself.
    bool hex4(uint32_t &c)
    {
        if (at + 4 > s.size())
            return false;
        c = 0;
        for (int i = 0; i < 4; i++) {
            const char h = s[at++];
            const int d = h >= '0' && h <= '9' ? h - '0' : h >= 'a' && h <= 'f' ? h - 'a' + 10
                          : h >= 'A' && h <= 'F' ? h - 'A' + 10 : -1;
            if (d < 0)
                return false;
            c = c * 16 + (uint32_t)d;
        }
        return true;
    }
    // Reads a quoted string and appends it to o, which callers pass in empty. Bytes outside
    // escapes are copied as they are, so UTF-8 goes through unchanged.
    bool string(std::string &o)
    {
        if (at >= s.size() || s[at] != '"')
            return false;
        at++;
        while (at < s.size() && s[at] != '"') {
            char c = s[at++];
            if (c != '\\') {
                o += c;
                continue;
            }
            if (at >= s.size())
                return false;
            char e = s[at++];
            // Two lists in step: the character after the backslash is looked up in the first, and
            // the one at the same place in the second is what it stands for.
            const char *from = "\"\\/bfnrt", *to = "\"\\/\b\f\n\r\t";
            // strchr also finds the terminating zero, so a zero byte after the backslash would
            // count as a match; the test of e keeps it out.
            if (const char *p = std::strchr(from, e); p && e) {
                o += to[p - from];
                continue;
            }
            uint32_t u;
            if (e != 'u' || !hex4(u))
                return false;
            // Characters above U+FFFF come as two escapes, a high surrogate and a low one. D83D
            // and DE00 make 10000 + (3D shifted left by 10) + 200 = 1F600, all in hex.
            if (u >= 0xD800 && u < 0xDC00 && s.compare(at, 2, "\\u") == 0) {
                // Where the second escape proves to be no low surrogate, the cursor returns to it
                // and the loop reads it again as a character of its own, so that it is not lost
                // with the first.
                size_t back = at;
                at += 2;
                uint32_t lo;
                if (hex4(lo) && lo >= 0xDC00 && lo < 0xE000)
                    u = 0x10000 + ((u - 0xD800) << 10) + (lo - 0xDC00);
                else
                    at = back;
            }
            // A surrogate without its partner has no UTF-8 form; U+FFFD takes its place and the
            // string still parses.
            utf8(o, u >= 0xD800 && u < 0xE000 ? 0xFFFD : u);
        }
        if (at >= s.size())
            return false;
        at++;
        return true;
    }
    // Reads any one value into v, choosing by its first character. The outermost value has depth 0
    // and each nesting adds one; beyond 16 the parse fails, which bounds the recursion whatever
    // the text holds.
    bool value(Value &v, int depth)
    {
        blank();
        if (at >= s.size() || depth > 16)
            return false;
        const char c = s[at];
        if (c == '{') {
            v.type = Value::Object;
            at++;
            blank();
            // The empty object is settled before the loop, since the loop insists on a key. A
            // comma right before the closing brace therefore fails: after a comma a key must come.
            if (at < s.size() && s[at] == '}')
                return ++at, true;
            for (;;) {
                std::pair<std::string, Value> m;
                blank();
                if (!string(m.first))
                    return false;
                blank();
                // The colon is consumed by the test itself, so value starts right after it.
                if (at >= s.size() || s[at++] != ':' || !value(m.second, depth + 1))
                    return false;
                v.members.push_back(std::move(m));
                blank();
                if (at < s.size() && s[at] == ',') {
                    at++;
                    continue;
                }
                return at < s.size() && s[at++] == '}';
            }
        }
        if (c == '[') {
            v.type = Value::Array;
            at++;
            blank();
            if (at < s.size() && s[at] == ']')
                return ++at, true;
            for (;;) {
                // The element is made first and filled in place. The reference stays good during
                // the call, as the inner value only grows lists of its own and not this one.
                v.items.emplace_back();
                if (!value(v.items.back(), depth + 1))
                    return false;
                blank();
                if (at < s.size() && s[at] == ',') {
                    at++;
                    continue;
                }
                return at < s.size() && s[at++] == ']';
            }
        }
        if (c == '"')
            return v.type = Value::String, string(v.text);
        if (word("null"))
            return v.type = Value::Null, true;
        // The last assignment is also what is returned, and it is true.
        if (word("true"))
            return v.type = Value::Bool, v.yes = true;
        // Here the assignment to yes would make the method return false, a failure, hence the
        // extra true at the end.
        if (word("false"))
            return v.type = Value::Bool, v.yes = false, true;
        // A number is the longest run of characters that numbers are made of; its grammar is not
        // checked here. rounded later shows the text unchanged if strtod cannot take the whole of
        // it. The test for a zero byte is needed because strchr would match its own terminator.
        size_t from = at;
        while (at < s.size() && std::strchr("+-0123456789.eE", s[at]) && s[at])
            at++;
        if (at == from)
            return false;
        v.type = Value::Number;
        v.text = s.substr(from, at - from);
        return true;
    }
};

// The object in json, or a Null value when the text is empty, does not parse or is something else
// than an object. Callers need no check of their own: every lookup in a Null value finds nothing,
// so a row without figures is handled like one whose figures are absent.
Value parsed(const std::string &json)
{
    Value v;
    if (json.empty() || !Parser(json).parse(v) || v.type != Value::Object)
        return Value();
    return v;
}

/* v as JSON again. */
std::string dump(const Value &v)
{
    switch (v.type) {
    case Value::Null:
        return "null";
    case Value::Bool:
        return v.yes ? "true" : "false";
    // The digits go back exactly as they came, with no trip through a double that could change
    // them.
    case Value::Number:
        return v.text;
    case Value::String:
        return json(v.text);
    case Value::Array: {
        std::string o = "[";
        for (size_t i = 0; i < v.items.size(); i++)
            o += (i ? "," : "") + dump(v.items[i]);
        return o + "]";
    }
    case Value::Object:
        break;
    }
    std::string o = "{";
    for (size_t i = 0; i < v.members.size(); i++)
        o += (i ? "," : "") + json(v.members[i].first) + ":" + dump(v.members[i].second);
    return o + "}";
}

// The text of a string member; nullptr when it is absent or of another type, null included. The
// pointer belongs to o, which must still exist when it is used.
const char *member(const Value &o, const char *key)
{
    const Value *v = o.at(key);
    return v && v->type == Value::String ? v->text.c_str() : nullptr;
}

// True only for a member that is literally true; an absent one, or one of another type, counts as
// false.
bool flag(const Value &o, const char *key)
{
    const Value *v = o.at(key);
    return v && v->type == Value::Bool && v->yes;
}

/* The name as info --json gives it: bytes that are not UTF-8 as U+FFFD. */
std::string mended(const std::string &s)
{
    // A round trip: json writes s as a string literal, mending it on the way, and the parser
    // undoes the escapes. What is left is the mended text itself, fit for html.
    Value v;
    Parser(json(s)).parse(v);
    return v.text;
}

/* Text for HTML, in an element or an attribute's quotes: the markup's
   characters and every control character as references (a CR would
   otherwise become a line feed). s is UTF-8. */
std::string html(const std::string &s)
{
    std::string o;
    o.reserve(s.size());
    // Unsigned on purpose: as a signed char the bytes of a multi-byte character would be negative,
    // fall below 0x20 and be written as control characters.
    for (unsigned char c : s) {
        if (c == '&')
            o += "&amp;";
        else if (c == '<')
            o += "&lt;";
        else if (c == '>')
            o += "&gt;";
        else if (c == '"')
            o += "&quot;";
        else if (c == '\'')
            o += "&#39;";
        else if (c < 0x20 || c == 0x7F)
            o += "&#" + std::to_string(c) + ";";
        else
            o += (char)c;
    }
    return o;
}

/* The decoded A-law values, ascending, once each: the picture's scale. */
std::vector<int16_t> levels()
{
    // One value for each of the 256 codes at most, so an index into the list always fits the
    // single byte envelopeOf stores. The ascending order is what lets it search by halves.
    std::vector<int16_t> v;
    for (int b = 0; b < 256; b++)
        v.push_back(wvecore::alawDecode((uint8_t)b));
    std::sort(v.begin(), v.end());
    v.erase(std::unique(v.begin(), v.end()), v.end());
    return v;
}

// Three bytes become four digits of six bits, and a rest of one or two bytes is padded with equals
// signs to a full four. Four bytes give 8 characters, and the reservation agrees: (4 + 2) / 3 * 4
// = 8. No bytes give an empty string.
std::string base64(const uint8_t *p, size_t n)
{
    static const char a[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string o;
    o.reserve((n + 2) / 3 * 4);
    size_t i = 0;
    for (; i + 3 <= n; i += 3) {
        uint32_t v = (uint32_t)p[i] << 16 | (uint32_t)p[i + 1] << 8 | p[i + 2];
        o += a[v >> 18], o += a[(v >> 12) & 63], o += a[(v >> 6) & 63], o += a[v & 63];
    }
    if (n - i == 1) {
        uint32_t v = (uint32_t)p[i] << 16;
        o += a[v >> 18], o += a[(v >> 12) & 63], o += "==";
    } else if (n - i == 2) {
        uint32_t v = (uint32_t)p[i] << 16 | (uint32_t)p[i + 1] << 8;
        o += a[v >> 18], o += a[(v >> 12) & 63], o += a[(v >> 6) & 63], o += '=';
    }
    return o;
}

/* JSON fit for the inside of a script element: '<', '>' and '&' occur
   only within strings, where their escapes mean the same. */
std::string inert(const std::string &json)
{
    std::string o;
    o.reserve(json.size());
    for (char c : json) {
        if (c == '<')
            o += "\\u003c";
        else if (c == '>')
            o += "\\u003e";
        else if (c == '&')
            o += "\\u0026";
        else
            o += c;
    }
    return o;
}

std::string number(double v, const char *fmt)
{
    // JSON has no way to write infinity or NaN.
    if (!std::isfinite(v))
        return "null";
    char b[48];
    std::snprintf(b, sizeof b, fmt, v);
    return b;
}

std::string strings(const std::vector<std::string> &v)
{
    std::string o = "[";
    for (size_t i = 0; i < v.size(); i++)
        o += (i ? "," : "") + json(v[i]);
    return o + "]";
}

// A linear search, which lets the lists of keys stay plain vectors: they are tested with this
// before each push_back, and so hold each key once in the order first met.
bool has(const std::vector<std::string> &v, const std::string &k)
{
    return std::find(v.begin(), v.end(), k) != v.end();
}

/* The figures of check's object and how the table shows them. */
struct Column {
    // key is the member's name in check's object and the cell's data-key. label and title go into
    // the page's head without escaping, the title within double quotes, so neither may hold markup
    // characters or a double quote.
    const char *key, *label, *title;
    int places;     /* decimals shown; -1: as check gives it */
    bool major;     /* shown by default; the others fold behind "all figures" */
};

// Only looked up by key: the order here does not set the order of the table, which follows
// PageSummary's keys. A figure that has no entry still gets a column, under its bare key,
// unrounded and folded.
const Column kColumns[] = {
    {"seconds", "seconds", "playing time of the sound, s", 2, true},
    {"active_level_db", "level", "active speech level, dBFS", 1, true},
    {"activity", "activity", "share of the time active", 2, false},
    {"rms_db", "RMS", "long-term RMS, dBFS", 1, false},
    {"peak_db", "peak", "sample peak, dBFS", 1, true},
    {"true_peak_db", "tpeak", "true peak, dBFS", 1, true},
    {"lufs", "LUFS", "integrated loudness", 1, false},
    {"dc", "dc", "mean of the samples, of full scale", 4, false},
    {"clipped", "clipped", "samples at full scale", 0, true},
    {"flat_peaks", "flat peaks", "flattened peaks", 0, false},
    {"lead_seconds", "lead", "silence before the speech, s", 2, true},
    {"trail_seconds", "trail", "silence after the speech, s", 2, true},
    {"noise_db", "noise", "noise floor in the band 200-3400 Hz, dBFS", 1, false},
    {"snr_db", "SNR", "active level less the noise floor, dB", 1, true},
    {"band_edge_db", "band edge", "energy from 3400 Hz to the top of the band against 300-3400 Hz, dB", 1, false},
    {"rumble_db", "rumble", "energy below 200 Hz against the speech band, dB", 1, false},
    {"dropout_ms", "dropout", "the longest dropout in the speech, ms", 0, false},
    {"seam", "seam", "the jump where the end meets the start as it loops, dB against the local level", 1, false},
    {"bytes", "bytes", "size of the .WVE file", 0, false},
    {"repeats", "repeats", "the header's repeat count", 0, false},
    {"silence", "silence", "the header's silence after each playing, 1/32 s", 0, false},
    {"syllables", "syllables", "the syllables of the row's text", 0, false},
    {"syllables_per_second", "syl/s", "speaking rate: the text's syllables over the active speech time", 2, true},
};

// nullptr for a key the table does not know; callers have to allow for it.
const Column *column(const std::string &k)
{
    for (auto &c : kColumns)
        if (k == c.key)
            return &c;
    return nullptr;
}

/* The members of a row's object that are no column: the name and the
   verdict have their own, the manifest's text, kind and language, and
   why a row has no speaking rate, show under the name. */
bool ownColumn(const std::string &k)
{
    // Members that hold an object or a list, such as set, need no entry here: PageSummary::add
    // passes over them by their type.
    static const char *const skip[] = {"file", "pass", "problems", "wve", "text", "kind", "lang", "missing", "extra", "rate_note"};
    for (const char *s : skip)
        if (k == s)
            return false;
    return true;
}

/* A figure rounded to what it means, never "-0.0". */
std::string rounded(const std::string &exact, int places)
{
    if (places < 0)
        return exact;
    /* The decimal text shifted by its exponent, so that a half in it is
       a half (0.865 is none in binary), then halves away from zero, as a
       person rounds 2.125 s. */
    const std::string shifted = exact + "e" + std::to_string(places);
    // For 0.865 and two places the text 0.865e2 reads as 86.5, which rounds to 87 and prints as
    // 0.87. Multiplying the double by 100 could land just below the half instead.
    char *end;
    const double v = std::strtod(shifted.c_str(), &end);
    // A text that already has an exponent, such as 1e-5, becomes 1e-5e2, which strtod leaves
    // unfinished; it is then shown as it came, and so is anything that is no number.
    if (end != shifted.c_str() + shifted.size() || !std::isfinite(v))
        return exact;
    char b[64];
    std::snprintf(b, sizeof b, "%.*f", places, std::round(v) / std::pow(10.0, places));
    std::string o = b;
    // With one place -0.04 rounds to -0.0. A text made of nothing but the sign, zeros and the
    // point is such a zero and loses its sign; -0.1 has another digit and keeps it.
    if (o[0] == '-' && o.find_first_not_of("-0.") == std::string::npos)
        o.erase(0, 1);
    return o;
}

/* h:mm:ss of n samples at 8000 per second, to the nearest second. */
std::string clock(uint64_t n)
{
    // The 4000 is half a second, so the division rounds to the nearest. 29404000 samples are
    // 3675.5 s, taken as 3676 and shown as 1:01:16.
    const uint64_t s = (n + 4000) / 8000;
    char b[48];
    std::snprintf(b, sizeof b, "%llu:%02u:%02u", (unsigned long long)(s / 3600), (unsigned)(s / 60 % 60),
                  (unsigned)(s % 60));
    return b;
}

// One cell of the table. A figure that is absent or null shows a dash, so that every row keeps its
// full count of cells; a number is shown rounded with its exact text as the title. bad marks the
// figure the row fails on.
std::string cellOf(const std::string &key, const Value *v, const Column *c, bool bad)
{
    std::string o = "<td data-key=\"" + html(key) + "\"";
    std::string cls = std::string(c && !c->major ? "minor" : "") + (bad ? (c && !c->major ? " bad" : "bad") : "");
    if (!cls.empty())
        o += " class=\"" + cls + "\"";
    if (!v || v->type == Value::Null)
        return o + ">\u2013</td>";
    if (v->type == Value::Number)
        return o + " title=\"" + html(v->text) + "\">" + html(rounded(v->text, c ? c->places : -1)) + "</td>";
    if (v->type == Value::Bool)
        return o + ">" + (v->yes ? "true" : "false") + "</td>";
    return o + ">" + html(v->text) + "</td>";
}

/* The row's data up to its picture's members, and after them. */
std::string rowStart(const PageRow &r)
{
    // Leaves the object open: the picture's members, which begin with a comma, come next, and
    // rowEnd closes it. r.check goes in as it stands, so it has to be valid JSON or empty.
    std::string o = "{\"name\":" + json(r.file) + ",\"check\":" + (r.check.empty() ? "null" : r.check) +
                    ",\"pass\":" + (r.pass ? "true" : "false") + ",\"problems\":" + strings(r.problems) +
                    ",\"failing\":" + strings(r.failing);
    if (r.header)
        o += ",\"header\":{\"repeats\":" + std::to_string(r.repeats) + ",\"silence\":" +
             std::to_string(r.silence) + "}";
    else
        o += ",\"header\":null";
    return o;
}

std::string rowEnd(const PageRow &r, size_t index)
{
    // Names the element that holds the sound only when the sound is on this page. The second
    // pageRow step that writes that element tests the same condition, and the two have to change
    // together.
    std::string o = ",\"sound\":" + (r.sound && r.page.empty() ? "\"wve-s" + std::to_string(index) + "\"" : "null");
    if (!r.page.empty())
        o += ",\"page\":" + json(r.page);
    return o + "}";
}

/* A row's media held in memory. */
class HeldMedia : public PageSink {
public:
    // Both references must outlive the sink. The index is ignored by picture and sound, as m holds
    // the media of one row only.
    HeldMedia(std::string &out, const RowMedia &m) : out(out), m(m) {}
    void text(const std::string &t) override { out += t; }
    void picture(size_t) override { out += m.picture; }
    void sound(size_t) override { out += m.sound; }

private:
    std::string &out;
    const RowMedia &m;
};

/* The set's line: each figure a part that a problem of the set marks. */
std::string setLine(const PageSummary &s)
{
    const Value set = parsed(s.set);
    // Without a set the paragraph is still written, empty and hidden, so its id exists on every
    // page.
    if (set.type != Value::Object)
        return "<p id=\"wve-set\" hidden></p>\n";
    // text is put in as HTML, so a caller escapes it first; exact is escaped here, and an empty
    // one leaves the title out. The span turns bad when the summary's failing keys include set.
    // followed by key.
    auto part = [&](const char *key, const std::string &text, const std::string &exact) {
        const std::string k = std::string("set.") + key;
        return "<span data-key=\"" + k + "\"" + (has(s.failing, k) ? " class=\"bad\"" : "") +
               (exact.empty() ? "" : " title=\"" + html(exact) + "\"") + ">" + text + "</span>";
    };
    auto db = [&](const char *key, const char *title) {
        const Value *v = set.at(key);
        if (!v || v->type != Value::Number)
            return part(key, "\u2013", "");
        return part(key, html(rounded(v->text, 1)), std::string(title) + " " + v->text + " dBFS");
    };
    const Value *files = set.at("files");
    const Value *lo = set.at("lowest_level_db"), *hi = set.at("highest_level_db");
    std::string spread = "\u2013";
    // The spread as check gives it, or else the highest level less the lowest. The difference
    // passes through two decimals first, which clears away binary dust: -20.15 less -26.4 becomes
    // 6.25, a true half, and shows as 6.3.
    if (const Value *sp = set.at("spread_db"); sp && sp->type == Value::Number)
        spread = rounded(sp->text, 1);
    else if (lo && hi && lo->type == Value::Number && hi->type == Value::Number)
        spread = rounded(number(std::strtod(hi->text.c_str(), nullptr) - std::strtod(lo->text.c_str(), nullptr), "%.2f"), 1);
    std::vector<std::string> far;
    // An entry may be an object with a file member or a plain string; one that gives no name is
    // left out. The names are escaped here because part does not do it.
    if (const Value *f = set.at("farthest"); f && f->type == Value::Array)
        for (auto &e : f->items)
            if (const char *n = e.type == Value::Object ? member(e, "file") : e.type == Value::String ? e.text.c_str() : nullptr)
                far.push_back(html(n));
    std::string farText;
    for (size_t i = 0; i < far.size(); i++)
        farText += (i ? ", " : "") + far[i];
    const bool one = files && files->type == Value::Number && files->text == "1";
    // A failing key of the set that has no span of its own, such as set.total_bytes, would show
    // nowhere, so it marks the whole line. The list of shown keys must match the keys given to
    // part below: one missing from it marks its span and the line as well.
    const bool wholeMarked = std::any_of(s.failing.begin(), s.failing.end(), [&](const std::string &k) {
        if (k == "set")
            return true;
        static const char *const shownKeys[] = {"set.files", "set.median_level_db", "set.lowest_level_db",
                                                "set.highest_level_db", "set.farthest"};
        return k.rfind("set.", 0) == 0 &&
               std::none_of(std::begin(shownKeys), std::end(shownKeys), [&](const char *p) { return k == p; });
    });
    return std::string("<p id=\"wve-set\"") + (wholeMarked ? " class=\"bad\"" : "") + ">The set: " +
           part("files", files && files->type == Value::Number ? html(files->text) : "\u2013", "") +
           (one ? " file" : " files") + ", median active level " + db("median_level_db", "median") +
           " dBFS, spread " + db("lowest_level_db", "lowest") + " to " + db("highest_level_db", "highest") +
           " dBFS (" + spread + " dB), farthest from the median: " +
           part("farthest", far.empty() ? "\u2013" : farText, "") + "</p>\n";
}

}  // namespace

// Prepares what is bulky in a row: the picture's members as JSON and the sound as base64. The
// picture is made of numbers, nulls and base64 alone, which pageRow relies on when it writes it
// without escaping.
RowMedia rowMedia(const PageRow &r)
{
    RowMedia m;
    std::string &o = m.picture;
    o = ",\"samples\":" + std::to_string(r.samples) + ",\"env\":\"" + base64(r.envelope.data(), r.envelope.size()) +
        "\",\"clips\":[";
    /* The clipped stretches as the columns they touch, joined where they
       meet: at most half the columns, however many stretches. */
    const uint64_t cols = r.envelope.size() / 2;
    // Pairs of a first column and the one after the last. Each stretch is compared with the last
    // mark only, so r.clipped has to be in ascending order for the joining to work.
    std::vector<std::pair<uint64_t, uint64_t>> marks;
    for (auto &c : r.clipped) {
        if (!r.samples || c.first >= c.second)
            continue;
        // The start is rounded down and the end up, so even a single clipped sample marks a
        // column. With 1000 samples on 100 columns, the stretch 15 to 31 gives columns 1 to 4; a
        // next one, 38 to 42, gives 3 to 5, overlaps the first and the two become 1 to 5.
        uint64_t a = c.first * cols / r.samples, b = (c.second * cols + r.samples - 1) / r.samples;
        if (!marks.empty() && a <= marks.back().second)
            marks.back().second = std::max(marks.back().second, b);
        else
            marks.push_back({a, b});
    }
    for (size_t i = 0; i < marks.size(); i++)
        o += (i ? ",[" : "[") + std::to_string(marks[i].first) + "," + std::to_string(marks[i].second) + "]";
    // A negative lead or trail means that there is none and is written as null, as is the level
    // when hasLevel is false.
    o += "],\"lead\":" + (r.lead >= 0 ? number(r.lead, "%.4f") : "null") +
         ",\"trail\":" + (r.trail >= 0 ? number(r.trail, "%.4f") : "null") +
         ",\"level\":" + (r.hasLevel ? number(r.level, "%.2f") : "null");
    if (!r.alaw.empty())
        m.sound = base64((const uint8_t *)r.alaw.data(), r.alaw.size());
    return m;
}

std::vector<uint8_t> envelopeOf(const int16_t *s, size_t n)
{
    // Built on the first call and shared by all later ones.
    static const std::vector<int16_t> lv = levels();
    // Never more columns than samples, so each column has at least one sample to start its minimum
    // and maximum from. With no samples there are no columns and the result is empty.
    const size_t cols = n < kPageColumns ? n : kPageColumns;
    std::vector<uint8_t> env;
    env.reserve(2 * cols);
    for (size_t c = 0; c < cols; c++) {
        // Each column ends where the next begins, so no sample is left out or counted twice: 10
        // samples on 4 columns would split at 0, 2, 5, 7 and 10. The product is taken in 64 bits
        // so that it cannot wrap where size_t is 32 bits.
        size_t from = (size_t)((uint64_t)c * n / cols), to = (size_t)((uint64_t)(c + 1) * n / cols);
        int16_t lo = s[from], hi = s[from];
        for (size_t i = from + 1; i < to; i++)
            lo = std::min(lo, s[i]), hi = std::max(hi, s[i]);
        /* Every 16-bit value lies within the decoded range, whose ends
           are -32768 and 32767. */
        size_t l = (size_t)(std::upper_bound(lv.begin(), lv.end(), lo) - lv.begin()) - 1;
        // The lowest sample was moved down to a decoded value and the highest is moved up to one,
        // so the drawn range always encloses the true one. A sample that is itself a decoded value
        // keeps its place.
        size_t h = (size_t)(std::lower_bound(lv.begin(), lv.end(), hi) - lv.begin());
        env.push_back((uint8_t)l);
        env.push_back((uint8_t)h);
    }
    return env;
}

void PageSummary::add(const PageRow &r)
{
    const Value o = parsed(r.check);
    // An extra file that passes is only counted as extra: it adds no time, no columns and no
    // failing keys. One that fails goes on and counts among the files.
    if (flag(o, "extra") && r.pass) {
        extras++;
        return;
    }
    files++;
    passing += r.pass;
    /* The time of a row that was measured: its seconds as check gives
       them (exact, a whole number of samples), or the sound it holds. */
    const Value *secs = o.at("seconds");
    // A seconds member that is there but null means the row was not measured, and no time is added
    // even if samples are held. Only when check gives no such member do the samples decide.
    if (secs ? secs->type == Value::Number : r.samples > 0) {
        const uint64_t n = secs ? (uint64_t)std::llround(std::strtod(secs->text.c_str(), nullptr) * 8000) : r.samples;
        once += n;
        // The silence is in 1/32 s, which is 250 samples at 8000 per second, and follows each
        // playing. 16000 samples with silence 16 and 3 repeats make (16000 + 4000) * 3 = 60000
        // samples, 7.5 s. A row without a header counts as played once.
        played += r.header ? (n + 250 * (uint64_t)r.silence) * r.repeats : n;
    }
    // Columns come in the order in which rows first bring them. A null figure brings its column
    // too, so one that no row could measure still shows, as dashes.
    for (auto &m : o.members)
        if (ownColumn(m.first) && m.second.type != Value::Object && m.second.type != Value::Array &&
            !has(keys, m.first))
            keys.push_back(m.first);
    for (auto &k : r.failing)
        if (!has(failing, k))
            failing.push_back(k);
    // The first row that carries the set's figures speaks for all. The deviation_db among them is
    // that row's own, and setLine does not use it.
    if (set.empty())
        if (const Value *v = o.at("set"); v && v->type == Value::Object)
            set = dump(*v);
    if (flag(o, "missing")) {
        const char *t = member(o, "text");
        missing.push_back({r.file, t ? t : ""});
    }
}

// Joins the summary of the rows that come after this one's. The order matters: keys, failing and
// missing keep the earlier rows' first, and the earlier set wins, so that the parts of a list
// merged in order give what add would give over the whole list. nav and index are left as they
// are.
void PageSummary::merge(const PageSummary &later)
{
    files += later.files;
    passing += later.passing;
    extras += later.extras;
    once += later.once;
    played += later.played;
    for (auto &k : later.keys)
        if (!has(keys, k))
            keys.push_back(k);
    for (auto &k : later.failing)
        if (!has(failing, k))
            failing.push_back(k);
    if (set.empty())
        set = later.set;
    missing.insert(missing.end(), later.missing.begin(), later.missing.end());
}

// Everything up to the first row. It needs the finished summary, since the counts and the columns
// stand before the rows, and it leaves the table and its body open for pageRow to fill and
// pageTail to close.
std::string pageHead(const PageSummary &s)
{
    std::string o =
        "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
        "<meta name=\"viewport\" content=\"width=device-width\">\n<title>wve report</title>\n"
        "<link rel=\"icon\" href=\"data:,\">\n<style>";
    o += kPageStyle;
    o += "</style>\n</head>\n<body>\n<h1>wve report</h1>\n";
    // Goes in as HTML, unescaped.
    o += s.nav;
    o += "<p id=\"summary\">";
    o += std::to_string(s.files) + (s.files == 1 ? " file, " : " files, ") + std::to_string(s.passing) +
         " passing, " + std::to_string(s.files - s.passing) + " failing" +
         (s.extras ? ", " + std::to_string(s.extras) + " extra (in no row of the manifest)" : "") + "; playing time <span id=\"wve-once\" title=\"" +
         seconds(s.once) + " s\">" + clock(s.once) + "</span> the sound alone, <span id=\"wve-played\" title=\"" +
         seconds(s.played) + " s\">" + clock(s.played) + "</span> as played, with the repeats and the silence</p>\n";
    o += setLine(s);
    if (!s.missing.empty()) {
        o += "<div id=\"wve-missing\"><p>" + std::to_string(s.missing.size()) +
             (s.missing.size() == 1 ? " file is" : " files are") + " missing:</p>\n<ul>\n";
        for (auto &m : s.missing)
            o += "<li><span class=\"name\">" + html(mended(m.first)) + "</span>" +
                 (m.second.empty() ? "" : " \u2013 <span class=\"text\">" + html(mended(m.second)) + "</span>") +
                 "</li>\n";
        o += "</ul></div>\n";
    }
    o += "<p class=\"legend\">Levels in dB of full scale, rounded to 0.1 dB, times in seconds (the dropout in ms), "
         "the silence in 1/32 s; a cell's title holds the exact figure. The pictures share one scale, full scale "
         "at their edges: grey the silence before and after the speech, red what is clipped, dashed the active "
         "speech level.</p>\n"
         "<p class=\"script-note\">The page's script adds a picture and a player to each row, sorting by any "
         "column, the failing rows alone, every figure as a column, and playing as the equipment plays or as on "
         "the phone; without it the table below is the whole report.</p>\n";
    if (!s.files && !s.extras)
        o += "<p id=\"empty\">The set is empty: no files were given, or the folders hold none.</p>\n";
    o += "<p class=\"controls\" hidden><label><input type=\"checkbox\" id=\"wve-failing\"> failing only</label>"
         "<label><input type=\"checkbox\" id=\"wve-all\"> all figures</label>";
    // An index page has no players, so the two playing options are left out, and its table sits in
    // a chunk of its own that pageRow closes and reopens as the rows go on.
    if (s.index)
        o += "</p>\n<p class=\"index-note\">Each file's name leads to the page that plays it.</p>\n"
             "<div class=\"wve-chunk\"><table id=\"wve-table\" class=\"wve-index\">";
    else
        o += "<label><input type=\"checkbox\" id=\"wve-asplayed\"> as played (the header's repeats and silence)</label>"
             "<label><input type=\"checkbox\" id=\"wve-phone\"> as on the phone (300\u20133400 Hz)</label></p>\n"
             "<table id=\"wve-table\">";
    o += "<thead><tr><th data-key=\"file\">file</th>"
         "<th data-key=\"picture\" class=\"picture still\">picture</th>";
    for (auto &k : s.keys) {
        const Column *c = column(k);
        // A known figure that is normally folded away is shown by default once any row fails on
        // it, so that the reason for a failure is in sight; pageRow does the same for its cells.
        const bool minor = c ? !c->major && !has(s.failing, k) : true;
        o += "<th data-key=\"" + html(k) + "\"" + (minor ? " class=\"minor\"" : "") +
             (c ? std::string(" title=\"") + c->title + "\"" : "") + ">" + (c ? c->label : html(k)) + "</th>";
    }
    o += "<th data-key=\"verdict\">verdict</th></tr></thead>\n<tbody>\n";
    return o;
}

// Writes one row and its data to the sink, in the page's order. s must be the summary pageHead was
// given, or the cells will not line up with the head. index numbers the row and its elements' ids,
// and so must be unique within a page.
void pageRow(const PageSummary &s, const PageRow &r, size_t index, PageSink &sink)
{
    const Value o = parsed(r.check);
    const std::string i = std::to_string(index);
    std::string h;
    // On an index page every kChunkRows rows a new table begins. Row 0 is left out, as pageHead
    // has already opened its chunk; the later tables have no head of their own.
    if (s.index && index && index % kChunkRows == 0)
        h += "</tbody></table></div>\n<div class=\"wve-chunk\"><table class=\"wve-more\"><tbody>\n";
    h += "<tr data-row=\"" + i + "\"" + (s.nav.empty() ? "" : " id=\"wve-row" + i + "\"") + " class=\"" +
         (r.pass ? "pass" : "fail") + "\">";
    h += std::string("<td data-key=\"file\" class=\"name") + (has(r.failing, "file") ? " bad" : "") + "\">" +
         (r.page.empty() ? html(mended(r.file)) : "<a href=\"" + html(r.page) + "\">" + html(mended(r.file)) + "</a>");
    if (const char *t = member(o, "text"))
        h += "<div class=\"text\">" + html(t) + "</div>";
    // Collects the small line under the name, for example speech, en; missing. Each part puts its
    // separator in front only if something is there already.
    std::string kind;
    if (const char *k = member(o, "kind"))
        kind = html(k);
    if (const char *l = member(o, "lang"))
        kind += (kind.empty() ? "" : ", ") + html(l);
    if (flag(o, "missing"))
        kind += (kind.empty() ? "" : "; ") + std::string("missing");
    if (flag(o, "extra"))
        kind += (kind.empty() ? "" : "; ") + std::string("in no row of the manifest");
    if (!kind.empty())
        h += "<div class=\"kind\">" + kind + "</div>";
    if (const char *n = member(o, "rate_note"))
        h += "<div class=\"kind\">" + html(n) + "</div>";
    h += "</td><td data-key=\"picture\" class=\"picture\"></td>";
    // The cells follow the summary's keys and not the row's own members, so each row has the same
    // columns in the same order; a figure this row lacks becomes a dash.
    for (auto &k : s.keys) {
        const Column *c = column(k);
        // A copy, because major is changed for this page while kColumns is constant. A key unknown
        // to the table gets -1 places, which shows the figure exactly as check gave it.
        Column promoted = c ? *c : Column{"", "", "", -1, false};
        if (has(s.failing, k))
            promoted.major = true;
        const Value *v = o.at(k);
        h += cellOf(k, v, &promoted, has(r.failing, k));
    }
    // A failing row reads FAIL even if it is extra. The problems follow after a colon, parted by
    // semicolons.
    std::string verdict = !r.pass ? "FAIL" : flag(o, "extra") ? "extra" : "pass";
    for (size_t p = 0; p < r.problems.size(); p++)
        verdict += (p ? "; " : ": ") + html(mended(r.problems[p]));
    h += "<td data-key=\"verdict\" class=\"verdict\">" + verdict + "</td></tr>\n";
    h += "<script type=\"application/json\" id=\"wve-r" + i + "\">" + inert(rowStart(r));
    // The calls must keep this order, text, picture, text, then sound: the first text leaves a
    // script element and its JSON object open, the picture falls inside them, and the second text
    // closes both.
    sink.text(h);
    sink.picture(index);   /* numbers and base64 alone: inert as they are */
    sink.text(inert(rowEnd(r, index)) + "</script>\n");
    if (r.sound && r.page.empty()) {
        sink.text("<script type=\"application/octet-stream\" id=\"wve-s" + i + "\">");
        sink.sound(index);
        sink.text("</script>\n");
    }
}

// The same row as a string, for a row that holds its media in memory: these are prepared first and
// handed out by HeldMedia when the other pageRow asks.
std::string pageRow(const PageSummary &s, const PageRow &r, size_t index)
{
    const RowMedia m = rowMedia(r);
    std::string o;
    HeldMedia sink(o, m);
    // The copy is made to set sound by whether there are A-law bytes at hand, whatever r.sound
    // says, so that the row names a sound element only when there is something to put in it.
    PageRow held = r;
    held.sound = !r.alaw.empty();
    pageRow(s, held, index, sink);
    return o;
}

// Closes what pageHead opened, so s.index must be the same for both. The script stands last, when
// every row and its data have been parsed and can be found. It is put in as it is and so may not
// contain a closing script tag.
std::string pageTail(const PageSummary &s)
{
    return std::string(s.index ? "</tbody></table></div>\n" : "</tbody></table>\n") + "<script>" + kPageScript +
           "</script>\n</body>\n</html>\n";
}

// Goes over the rows twice: the summary has to be complete before the head is written, because a
// later row may add a column, a failing key or time to the totals. With no rows the page is still
// whole and says that the set is empty.
std::string reportPage(const std::vector<PageRow> &rows)
{
    PageSummary s;
    for (auto &r : rows)
        s.add(r);
    std::string o = pageHead(s);
    for (size_t i = 0; i < rows.size(); i++)
        o += pageRow(s, rows[i], i);
    return o + pageTail(s);
}

}  // namespace wvetool
