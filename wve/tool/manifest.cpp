/* The manifest: its reading, and the files of a run matched to its rows. */
#include "manifest.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>
#include <unordered_map>
#include <unordered_set>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "io.h"
#include "numbers.h"
#include "soundfiles.h"
#include "text.h"
#include "tool.h"

namespace wvetool {

namespace {

/* A manifest of some ten thousand prompts is a megabyte; this is far
   beyond any, and keeps a pipe that never ends from filling memory. */
constexpr size_t kManifestCap = 64u << 20;

/* Where the first byte that is not UTF-8 (or a NUL) lies in s; npos when
   none is. */
size_t badByte(const std::string &s)
{
    // i stands on the first byte of a character at each pass, since it moves on by the whole
    // length. A continuation byte met here (0x80 to 0xBF) therefore gets length 0 and is reported
    // as bad.
    for (size_t i = 0; i < s.size();) {
        const unsigned char c = (unsigned char)s[i];
        size_t len = c < 0x80 ? 1 : (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : (c & 0xF8) == 0xF0 ? 4 : 0;
        // The length test has to come before the loop below, which reads up to s[i + len - 1]: a
        // character cut off by the end of the text is reported at its first byte. Of the two-byte
        // leads, 0xC0 and 0xC1 could just spell ASCII in a longer form; leads above 0xF4 lie
        // beyond U+10FFFF.
        if (c == 0 || len == 0 || (len == 2 && c < 0xC2) || (len == 4 && c > 0xF4) || i + len > s.size())
            return i;
        for (size_t k = 1; k < len; k++)
            if (((unsigned char)s[i + k] & 0xC0) != 0x80)
                return i;
        if (len == 3) {   /* no overlong form, no surrogate */
            const unsigned char d = (unsigned char)s[i + 1];
            if ((c == 0xE0 && d < 0xA0) || (c == 0xED && d >= 0xA0))
                return i;
        } else if (len == 4) {
            const unsigned char d = (unsigned char)s[i + 1];
            // After 0xF0 a second byte below 0x90 would spell a character that fits in three
            // bytes; after 0xF4 one from 0x90 up would pass U+10FFFF.
            if ((c == 0xF0 && d < 0x90) || (c == 0xF4 && d >= 0x90))
                return i;
        }
        i += len;
    }
    return std::string::npos;
}

// Takes spaces, tabs and carriage returns off both ends; a text of nothing else gives "". The '\r'
// matters to csvRecords, which cuts an unquoted last field at the '\n' and leaves the '\r' of a
// "\r\n" to be dropped here.
std::string trimmed(const std::string &s)
{
    const char *ws = " \t\r";
    const size_t a = s.find_first_not_of(ws);
    if (a == std::string::npos)
        return "";
    return s.substr(a, s.find_last_not_of(ws) + 1 - a);
}

// One record of either format. line counts from 1 and is where the record starts, so that an error
// found later, in a column's value, can still name its place in the file.
struct Record {
    size_t line;
    std::vector<std::string> fields;
};

/* A line that holds nothing, or a comment: '#' its first character but
   blanks. */
bool skipped(const std::string &line)
{
    // Tabs count as blanks, so a tab-separated line with all its fields empty is passed over and
    // not taken for a row without a file name. A '#' that begins the first field makes the line a
    // comment; in a CSV file a quote before it avoids that.
    const std::string t = trimmed(line);
    return t.empty() || t[0] == '#';
}

/* The lines of text, each without its line end ("\n" or "\r\n"). */
std::vector<std::string> linesOf(const std::string &text)
{
    std::vector<std::string> lines;
    // Empty lines in the middle are kept, as tsvRecords gets its line numbers from the index. A
    // line end at the very end of the text adds no empty line after it: "a\nb\n" gives two lines.
    for (size_t at = 0; at < text.size();) {
        size_t nl = text.find('\n', at);
        if (nl == std::string::npos)
            nl = text.size();
        std::string l = text.substr(at, nl - at);
        if (!l.empty() && l.back() == '\r')
            l.pop_back();
        lines.push_back(std::move(l));
        at = nl + 1;
    }
    return lines;
}

/* Tab-separated: a record a line, no quoting. */
void tsvRecords(const std::string &text, std::vector<Record> &out)
{
    const std::vector<std::string> lines = linesOf(text);
    for (size_t i = 0; i < lines.size(); i++) {
        if (skipped(lines[i]))
            continue;
        Record r{i + 1, {}};
        // A line of n tabs gives n + 1 fields, so a tab at its end stands for an empty last field.
        // That has to be kept, because readManifest compares the number of fields with the
        // header's.
        for (size_t at = 0;;) {
            const size_t tab = lines[i].find('\t', at);
            r.fields.push_back(trimmed(lines[i].substr(at, tab == std::string::npos ? std::string::npos : tab - at)));
            if (tab == std::string::npos)
                break;
            at = tab + 1;
        }
        out.push_back(std::move(r));
    }
}

/* Comma-separated with RFC 4180's quoting: a field in double quotes may
   hold commas, tabs, line ends and doubled quotes, and a record goes on
   to the line its last field ends on. Blanks around an unquoted field
   are not its own. False with err ("line N: why") when a quote is out
   of place. */
bool csvRecords(const std::string &text, std::vector<Record> &out, std::string &err)
{
    const size_t n = text.size();
    // At the top of the loop i is the start of a record and line its number from 1. Each place
    // that steps over a '\n' must count it too, or the errors name the wrong line.
    size_t i = 0, line = 1;
    auto fail = [&](size_t at, const std::string &why) {
        err = "line " + std::to_string(at) + ": " + why;
        return false;
    };
    while (i < n) {
        size_t nl = text.find('\n', i);
        if (nl == std::string::npos)
            nl = n;
        // Blank lines and comments are looked for where a record would start. A line inside a
        // quoted field that is empty or begins with '#' is thus part of the field.
        if (skipped(text.substr(i, nl - i))) {
            i = nl + 1;
            line++;
            continue;
        }
        Record r{line, {}};
        // One field a pass. A comma goes round again even at the end of the text, so "a," gives
        // two fields, the second empty.
        for (;;) {
            while (i < n && (text[i] == ' ' || text[i] == '\t'))
                i++;
            std::string f;
            if (i < n && text[i] == '"') {
                // line moves on with the line ends inside the quotes; the opening quote's line is
                // kept, as a field that does not end is found out at the end of the text.
                const size_t start = line;
                for (i++;; i++) {
                    if (i >= n)
                        return fail(start, "a quoted field that does not end");
                    if (text[i] == '"') {
                        // A doubled quote stands for one and does not close the field: "say
                        // ""hi""" in quotes reads as say "hi". The i++ here passes the first of
                        // the pair and the loop's own step the second.
                        if (i + 1 < n && text[i + 1] == '"') {
                            f += '"';
                            i++;
                            continue;
                        }
                        i++;
                        break;
                    }
                    // Drops the '\r' of a "\r\n" inside quotes, so the field holds a plain '\n'
                    // whichever line end the file uses. A '\r' standing alone is kept.
                    if (text[i] == '\r' && i + 1 < n && text[i + 1] == '\n')
                        continue;
                    if (text[i] == '\n')
                        line++;
                    f += text[i];
                }
                // Nothing but blanks may stand between the closing quote and the next comma or
                // line end. '\r' is among them so that a record ending in "\r\n" passes.
                while (i < n && (text[i] == ' ' || text[i] == '\t' || text[i] == '\r'))
                    i++;
                if (i < n && text[i] != ',' && text[i] != '\n')
                    return fail(line, "text after a quoted field's closing quote");
            } else {
                // With neither a comma nor a line end left, find_first_of gives npos and min makes
                // it n, so the last field of a text without a final line end runs to the end.
                const size_t end = std::min(text.find_first_of(",\n", i), n);
                f = trimmed(text.substr(i, end - i));
                if (f.find('"') != std::string::npos)
                    return fail(line, "a quote inside a field that does not begin with one");
                i = end;
            }
            r.fields.push_back(std::move(f));
            if (i < n && text[i] == ',') {
                i++;
                continue;
            }
            // At the end of the text this leaves i at n + 1, which ends the outer loop as well as
            // n would.
            i++;   /* past the line end */
            line++;
            break;
        }
        out.push_back(std::move(r));
    }
    return true;
}

// The order is tied to the names in readManifest's fixed[], which are turned into a Column by
// their index. kLimitCol must stay last: it is the number of fixed columns and sizes have[] there,
// and it also marks a column that holds a limit.
enum Column { kFileCol, kTextCol, kLangCol, kKindCol, kSyllablesCol, kLimitCol };

// What a header field stands for. limit has a meaning when what is kLimitCol; for the fixed
// columns it stays kLimitCount.
struct ColumnOf {
    Column what;
    LimitId limit;
};

/* Why name is no name of a file in the folder ("" when it is one). */
std::string notFileName(const std::string &name)
{
    // The '/' is refused because rows are matched to files by name alone, without a directory.
    // Bytes from 0x80 up pass the loop, so names in UTF-8 are accepted.
    if (name.empty())
        return "no file name";
    if (name == "." || name == "..")
        return "the file name '" + name + "' names a directory";
    if (name.find('/') != std::string::npos)
        return "the file name '" + name + "' holds a '/'; a row names a file of the folder";
    for (char c : name)
        if ((unsigned char)c < 0x20 || c == 0x7F)
            return "the file name '" + name + "' holds a control character";
    return "";
}

}  // namespace

// The ranges are spelt out in ASCII, so the result does not hang on the locale. "en-US" and
// "pt_BR" pass; "1en" does not. The empty test comes first because s[0] is read after it.
bool languageCode(const std::string &s)
{
    if (s.empty() || s.size() > 35 || !((s[0] >= 'a' && s[0] <= 'z') || (s[0] >= 'A' && s[0] <= 'Z')))
        return false;
    for (char c : s)
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_'))
            return false;
    return true;
}

// Must give the same as fileKey below does for a file's path, or rows and files no longer meet. It
// needs no baseName, since readManifest refuses a name with a '/'.
std::string ManifestRow::key() const { return asciiLower(soundStem(file)); }

// A name that soundName does not accept keeps all of itself, so a dot inside a prompt's name is
// not mistaken for the start of an extension.
std::string ManifestRow::wveName() const { return soundName(file) ? replaceExtension(file, ".WVE") : file + ".WVE"; }

// Rows are added to m as they are read, so after a false return m may hold those before the wrong
// line; use m.rows when the result is true. The first error ends the reading.
bool readManifest(const std::string &path, const std::string &lang, Manifest &m, std::string &err)
{
    m.path = path;
    m.rows.clear();
    std::string text, why;
    if (!readTextFile(path, kManifestCap, "more than 64 MiB, which is no manifest", text, err))
        return false;
    try {
        const size_t bad = badByte(text);
        if (bad != std::string::npos) {
            err = path + ": line " + std::to_string(1 + std::count(text.begin(), text.begin() + (long)bad, '\n')) +
                  ": " + (text[bad] ? "a byte that is not UTF-8" : "a NUL byte, which no text holds");
            return false;
        }
        /* The header line tells the two apart: a tab in it, and the file
           is tab-separated; else comma-separated. */
        bool tabs = false;
        for (const std::string &l : linesOf(text))
            if (!skipped(l)) {
                tabs = l.find('\t') != std::string::npos;
                break;
            }
        std::vector<Record> records;
        if (tabs)
            tsvRecords(text, records);
        else if (!csvRecords(text, records, why)) {
            err = path + ": " + why;
            return false;
        }
        // Also the case of a file of blank lines and comments alone. records.front() below needs
        // at least one record.
        if (records.empty()) {
            err = path + ": no header line (file, text, ...)";
            return false;
        }
        auto fail = [&](size_t line, const std::string &w) {
            err = path + ": line " + std::to_string(line) + ": " + w;
            return false;
        };
        /* The header: each column once, file and text among them. */
        const Record &head = records.front();
        // cols[c] describes field c of every row, which holds because a row with another number of
        // fields is refused below.
        std::vector<ColumnOf> cols;
        bool have[kLimitCol] = {};
        for (size_t c = 0; c < head.fields.size(); c++) {
            const std::string &name = head.fields[c];
            static const char *const fixed[] = {"file", "text", "lang", "kind", "syllables"};
            ColumnOf col{kLimitCol, kLimitCount};
            for (int k = 0; k < kLimitCol; k++)
                if (name == fixed[k])
                    col.what = (Column)k;
            if (col.what == kLimitCol) {
                for (const LimitSpec &s : kLimits)
                    if (name == s.name)
                        col.limit = s.id;
                // Still kLimitCount means that no entry of kLimits has the name. After this test
                // col.limit is used as an index into kLimits, so that table must hold its entries
                // in the order of LimitId.
                if (col.limit == kLimitCount)
                    return fail(head.line, name.compare(0, 4, "max-") == 0 || name.compare(0, 4, "min-") == 0
                                               ? "unknown limit '" + name + "'"
                                               : "unknown column '" + name + "'");
                if (kLimits[col.limit].wholeSet)
                    return fail(head.line, name + " is a limit of the whole set, not of one row");
            }
            // All limit columns share kLimitCol, so both members must be compared; what alone
            // would refuse a second, different limit.
            for (const ColumnOf &o : cols)
                if (o.what == col.what && o.limit == col.limit)
                    return fail(head.line, "the column '" + name + "' twice");
            if (col.what != kLimitCol)
                have[col.what] = true;
            cols.push_back(col);
        }
        if (!have[kFileCol] || !have[kTextCol])
            return fail(head.line, std::string("no column '") + (have[kFileCol] ? "text" : "file") + "'");
        for (size_t r = 1; r < records.size(); r++) {
            const Record &rec = records[r];
            // Catches a comma left unquoted in the words. Under the header file,text the row
            // a.wav,Hello, world has 3 fields against 2 and is refused; with quotes around the
            // words it has 2.
            if (rec.fields.size() != cols.size())
                return fail(rec.line, std::to_string(rec.fields.size()) +
                                          (rec.fields.size() == 1 ? " field" : " fields") + ", but the header has " +
                                          std::to_string(cols.size()));
            auto row = std::make_shared<ManifestRow>();
            row->line = rec.line;
            // These defaults stand when the file has no such column or the row leaves the field
            // empty; an empty field is no error for any column but file.
            row->lang = lang;
            row->kind = kKindNames[kSpeech];
            for (size_t c = 0; c < cols.size(); c++) {
                const std::string &v = rec.fields[c];
                switch (cols[c].what) {
                case kFileCol:
                    why = notFileName(v);
                    if (!why.empty())
                        return fail(rec.line, why);
                    row->file = v;
                    break;
                case kTextCol:
                    row->text = v;
                    break;
                case kLangCol:
                    if (v.empty())
                        break;
                    if (!languageCode(v))
                        return fail(rec.line, "lang takes a language code such as en or de, not '" + v + "'");
                    row->lang = v;
                    break;
                case kKindCol:
                    if (v.empty())
                        break;
                    if (!kindNamed(v, row->kindId))
                        return fail(rec.line, "kind takes speech, music or tone, not '" + v + "'");
                    row->kind = v;
                    break;
                case kSyllablesCol: {
                    // Left empty, syllables stays unset, which is not the same as 0: an unset
                    // count makes speakingRate count the syllables of the text, while a 0 is taken
                    // as given.
                    if (v.empty())
                        break;
                    uint64_t n = 0;
                    if (!parseWhole("syllables", v, {"a whole number", 0, 100000}, n, why))
                        return fail(rec.line, why);
                    // n is at most 100000 after parseWhole, so the cast loses nothing.
                    row->syllables = (unsigned)n;
                    break;
                }
                case kLimitCol:
                    // An empty field leaves the limit unset in the row, and the limit of the row's
                    // kind then applies when planManifest lays one over the other.
                    if (!v.empty() && !setLimit(row->limits, kLimits[cols[c].limit].name, v, why))
                        return fail(rec.line, why);
                    break;
                }
            }
            m.rows.push_back(std::move(row));
        }
        return true;
    } catch (const std::bad_alloc &) {
        err = path + ": " + std::strerror(ENOMEM);
        return false;
    }
}

std::vector<std::string> manifestCandidates(const Manifest &m, const std::vector<std::string> &names,
                                            bool recurse)
{
    std::vector<std::string> files;
    if (names.empty()) {
        // The folder is what stands before the last slash: "sets/de.tsv" looks in "sets". For
        // "/de.tsv" that would be an empty string, hence the "/" case; without a slash it is ".".
        const size_t slash = m.path.rfind('/');
        if (slash == std::string::npos) {
            listSoundFiles(".", recurse, files);
            for (std::string &f : files)
                f.erase(0, 2);   /* "./": the manifest's folder is the working directory */
        } else {
            listSoundFiles(slash == 0 ? "/" : m.path.substr(0, slash), recurse, files);
        }
        return files;
    }
    // stat follows links, so a link to a directory is listed like one. A name that does not exist
    // is kept as a file, and planManifest treats it like the other candidates.
    for (const std::string &name : names) {
        struct stat st;
        if (stat(name.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
            listSoundFiles(name, recurse, files);
        else
            files.push_back(name);
    }
    // Without this a file reached in two ways would look like two files of one row and be reported
    // as a duplicate. Paths are compared as strings; the first of equal ones keeps its place.
    std::vector<std::string> once;   /* a file given twice, by a directory and by itself */
    std::unordered_set<std::string> seen;
    for (const std::string &f : files)
        if (seen.insert(f).second)
            once.push_back(f);
    return once;
}

/* The key a file answers to by its name. */
static std::string fileKey(const std::string &path) { return asciiLower(soundStem(baseName(path))); }

// The result runs parallel to m.rows: entry r belongs to row r and is empty when no file answers.
// Two rows of one key get the same files here; it is planManifest that gives them to the first row
// alone.
std::vector<std::vector<std::string>> rowFiles(const Manifest &m, const std::vector<std::string> &candidates)
{
    std::unordered_map<std::string, std::vector<std::string>> byKey;
    for (const std::string &c : candidates)
        byKey[fileKey(c)].push_back(c);
    std::vector<std::vector<std::string>> files;
    for (const auto &row : m.rows) {
        auto it = byKey.find(row->key());
        files.push_back(it == byKey.end() ? std::vector<std::string>() : it->second);
    }
    return files;
}

std::vector<PlannedFile> planManifest(const Manifest &m, const std::vector<std::string> &candidates,
                                      const KindLimits &kinds)
{
    const std::vector<std::vector<std::string>> matched = rowFiles(m, candidates);
    std::vector<PlannedFile> plan;
    // emplace leaves an existing entry as it is, so a later row of the same key finds the line of
    // the first one in first.first->second.
    std::unordered_map<std::string, size_t> firstLine;   /* each key and the line of its first row */
    for (size_t r = 0; r < m.rows.size(); r++) {
        const auto &row = m.rows[r];
        const auto first = firstLine.emplace(row->key(), row->line);
        // The later row takes no files, so they are not measured a second time. Its entry carries
        // a problem and no measurement, which makes it fail in measurePlanned.
        if (!first.second) {
            PlannedFile p;
            p.path = row->file;
            p.row = row;
            p.measure = false;
            p.problems.push_back("duplicate: the row on line " + std::to_string(row->line) + " names '" +
                                 row->file + "', as the row on line " + std::to_string(first.first->second) +
                                 " does");
            plan.push_back(std::move(p));
            continue;
        }
        const std::vector<std::string> &files = matched[r];
        if (files.empty()) {
            PlannedFile p;
            p.path = row->file;
            p.row = row;
            p.measure = false;
            p.missing = true;
            p.problems.push_back("missing: no file for the row on line " + std::to_string(row->line));
            plan.push_back(std::move(p));
            continue;
        }
        const Limits lim = overridden(kinds[row->kindId], row->limits);
        std::string all;
        for (const std::string &f : files)
            all += (all.empty() ? "" : ", ") + baseName(f);
        // With several files for a row there is no telling which one is meant, so all are measured
        // and all carry the problem. "a.wav" and "A.WAV" would each say that the row has 2 files
        // and list both names.
        for (const std::string &f : files) {
            PlannedFile p;
            p.path = f;
            p.row = row;
            p.limits = lim;
            if (files.size() > 1)
                p.problems.push_back("duplicate: the row on line " + std::to_string(row->line) + " has " +
                                     std::to_string(files.size()) + " files, " + all);
            plan.push_back(std::move(p));
        }
    }
    // Has to follow the loop over the rows, when firstLine holds the key of each one. A file of a
    // duplicate row is therefore not extra. With no row to give a kind, an extra file takes the
    // speech limits.
    for (const std::string &c : candidates)
        if (!firstLine.count(fileKey(c))) {
            PlannedFile p;
            p.path = c;
            p.measure = false;
            p.extra = true;
            p.limits = kinds[kSpeech];
            plan.push_back(std::move(p));
        }
    return plan;
}

// row stays null and measure true by default, so measurePlanned works out no speaking rate for
// these files and judges them by lim alone.
std::vector<PlannedFile> plainPlan(const std::vector<std::string> &files, const Limits &lim)
{
    std::vector<PlannedFile> plan(files.size());
    for (size_t i = 0; i < files.size(); i++) {
        plan[i].path = files[i];
        plan[i].limits = lim;
    }
    return plan;
}

// Begins with a comma, as it is added behind other members of an open JSON object.
std::string rowJson(const ManifestRow &r)
{
    return ",\"text\":" + json(r.text) + ",\"kind\":" + json(r.kind) + ",\"lang\":" + json(r.lang);
}

void addManifestOptions(std::vector<OptSpec> &specs, bool judged)
{
    specs.push_back({0, "manifest", true});
    if (judged) {
        specs.push_back({0, "lang", true});
        specs.push_back({0, "strict", false});
    }
}

int manifestFromArgs(const char *cmd, const Args &a, Manifest &m)
{
    // Clears what m held before, since an empty m.path is what tells the caller that there is no
    // manifest.
    m = Manifest();
    const std::string *path = a.last("manifest");
    if (!path) {
        for (const char *o : {"strict", "lang"})
            if (a.has(o))
                return usageError(cmd, std::string("--") + o + " goes with --manifest");
        return kGoOn;
    }
    // An empty name is refused here, as its empty m.path would read as no manifest at all.
    if (path->empty())
        return usageError(cmd, "--manifest needs a file name");
    // Checked before the reading, because readManifest gives this code to rows as it stands and
    // tests just those in the lang column.
    const std::string *lang = a.last("lang");
    if (lang && !languageCode(*lang))
        return usageError(cmd, "--lang takes a language code such as en or de, not '" + *lang + "'");
    for (const std::string &n : a.names)
        if (n == "-")
            return usageError(cmd, "with --manifest the files are named by it, not read from standard input");
    std::string err;
    if (!readManifest(*path, lang ? *lang : "en", m, err))
        return usageError(cmd, err);
    return kGoOn;
}

}  // namespace wvetool
