/* wve report: one page to look at and listen to a set of files. */
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <sndfile.h>

#include "alaw.h"
#include "convert.h"
#include "header.h"
#include "input.h"
#include "report_page.h"
#include "tool.h"

using namespace wvecore;

namespace wvetool {

namespace {

// Turns files and directories into one HTML page. cmdReport expands directories through listDir,
// refuses an output that is also an input, has rowOf make a PageRow per file and writes the page
// once all rows are there. The A-law bytes of a .WVE file are taken as they stand, while other
// sound files are first converted to a temporary .WVE, so both kinds reach setSound in the same
// form. A file that fails keeps its row, with the problem listed, and turns the exit code to
// kFailed.
const char kReportHelp[] =
    "Usage: wve report [OPTIONS] FILE|DIR...\n"
    "Makes one HTML page to look at and listen to a set of files: a row per\n"
    "file with its figures and verdict as wve check gives them, a picture of\n"
    "the sound and a player. The page holds everything it shows and plays\n"
    "and asks for nothing when it is opened. A directory stands for its .WVE\n"
    "files and the sound files wve convert reads.\n"
    "\n"
    "  -o, --output FILE   the page (default report.html; \"-\": standard output)\n"
    "  -R, --recursive     take the directories beneath a directory too\n"
    "  --help              this text\n"
    "\n"
    "Exit codes: 0 every file passes, 1 usage error, 2 some file fails or cannot\n"
    "be read (the page is made either way).\n";

// Gives the part after the last dot in lower case, so "take.1.WAV" yields "wav". A name whose only
// dot comes first, such as ".wav", has no extension. Only ASCII letters are changed, whatever the
// locale.
std::string lowerExtension(const std::string &name)
{
    std::string b = baseName(name);
    size_t dot = b.rfind('.');
    if (dot == std::string::npos || dot == 0)
        return "";
    std::string e = b.substr(dot + 1);
    for (char &c : e)
        if (c >= 'A' && c <= 'Z')
            c = (char)(c - 'A' + 'a');
    return e;
}

/* The extensions of the files a directory stands for: .WVE, and those of
   the formats libsndfile reads with their usual other spellings; not raw
   data, which needs its layout told. */
bool soundName(const std::string &name)
{
    // Filled on the first call and kept, so libsndfile is asked once and not for each directory
    // entry.
    static std::vector<std::string> known = [] {
        std::vector<std::string> v = {"wve", "wav", "wave", "aif", "aiff", "aifc", "flac", "ogg", "oga",
                                      "opus", "mp3", "au", "snd", "caf", "w64", "rf64"};
        int n = 0;
        sf_command(nullptr, SFC_GET_FORMAT_MAJOR_COUNT, &n, sizeof n);
        for (int i = 0; i < n; i++) {
            SF_FORMAT_INFO f{};
            // format carries the index into the call, and libsndfile replaces it with the format's
            // own code.
            f.format = i;
            if (sf_command(nullptr, SFC_GET_FORMAT_MAJOR, &f, sizeof f) == 0 && f.extension &&
                std::strcmp(f.extension, "raw") != 0)
                v.push_back(f.extension);
        }
        return v;
    }();
    std::string e = lowerExtension(name);
    return !e.empty() && std::find(known.begin(), known.end(), e) != known.end();
}

/* The files dir stands for, in the byte order of their names; with
   recurse those of the directories beneath it (not through links). */
void listDir(const std::string &dir, bool recurse, std::vector<std::string> &files)
{
    DIR *d = opendir(dir.c_str());
    if (!d)
        return;
    // The names are collected and the directory closed before any recursion, so a deep tree does
    // not hold one descriptor open per level.
    std::vector<std::string> names;
    while (struct dirent *e = readdir(d))
        if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0)
            names.push_back(e->d_name);
    closedir(d);
    std::sort(names.begin(), names.end());
    const std::string prefix = dir.empty() || dir.back() == '/' ? dir : dir + "/";
    for (auto &n : names) {
        const std::string path = prefix + n;
        struct stat st;
        // lstat does not follow links, so a link to a directory is not entered and links cannot
        // lead the recursion in a circle. Such a link then fails the stat test below, whereas a
        // link to a regular file passes it and is listed.
        if (lstat(path.c_str(), &st) != 0)
            continue;
        if (S_ISDIR(st.st_mode)) {
            if (recurse)
                listDir(path, recurse, files);
        } else if (soundName(n) && (S_ISREG(st.st_mode) || (stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)))) {
            files.push_back(path);
        }
    }
}

bool readAll(const std::string &path, std::string &bytes, std::string &err)
{
    int fd = open(path.c_str(), O_RDONLY);
    if (fd < 0) {
        err = std::string("cannot be read: ") + std::strerror(errno);
        return false;
    }
    char buf[1 << 16];
    bytes.clear();
    for (;;) {
        ssize_t n = read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            // The message is made before close, which may change errno.
            err = std::string("cannot be read: ") + std::strerror(errno);
            close(fd);
            return false;
        }
        if (n == 0)
            break;
        bytes.append(buf, (size_t)n);
    }
    close(fd);
    return true;
}

/* The picture and the player of the A-law bytes a row plays. */
void setSound(PageRow &r, std::string alaw)
{
    std::vector<int16_t> s(alaw.size());
    for (size_t i = 0; i < alaw.size(); i++)
        s[i] = alawDecode((uint8_t)alaw[i]);
    r.samples = s.size();
    // The level passed to stretchesAt below works out to 32256: 2047 encodes to 0x3A, which
    // decodes as segment 6, step 15, so (2 * 31 + 1) << 6 = 4032, times 8.
    r.envelope = envelopeOf(s.data(), s.size());
    /* Clipped: in the top code of either sign, where full scale lands. */
    r.clipped = stretchesAt(s.data(), s.size(), alawDecode(acompand(2047)));
    // Moved last, since the decoding loop above still reads alaw.
    r.alaw = std::move(alaw);
}

// Either sign is enough. A .WVE name with a wrong signature is thus reported as a bad .WVE file
// instead of going to the converter, and a file that has the signature is read as .WVE under any
// name.
bool isWve(const std::string &path, const std::string &bytes)
{
    return lowerExtension(path) == "wve" ||
           (bytes.size() >= 16 && std::memcmp(bytes.data(), kSignature, 16) == 0);
}

/* What convert makes of a sound file: its A-law bytes. */
bool convertedBytes(const std::string &path, std::string &alaw, std::string &err)
{
    // The input is opened first, so one that cannot be read leaves no temporary directory behind.
    Input in;
    if (!in.open(path, err))
        return false;
    const char *t = getenv("TMPDIR");
    std::string dir = std::string(t && *t ? t : "/tmp") + "/wve-report-XXXXXX";
    // mkdtemp writes the chosen name over the X's in place, so dir holds the real path from here
    // on.
    if (!mkdtemp(&dir[0])) {
        err = std::string("cannot make a temporary directory: ") + std::strerror(errno);
        return false;
    }
    const std::string out = dir + "/converted.WVE";
    Converted c;
    bool ok = convertInput(in, out, ConvertOptions(), c, err) && readAll(out, alaw, err);
    // Both removals run whether or not the conversion worked, the file first because rmdir takes
    // only an empty directory.
    unlink(out.c_str());
    rmdir(dir.c_str());
    if (ok)
        alaw.erase(0, kHeaderSize);
    return ok;
}

// Each early return leaves a problem in the row; pass is set only at the end, from an empty list.
PageRow rowOf(const std::string &path)
{
    PageRow r;
    r.file = path;
    std::string bytes, err;
    if (path == "-") {
        r.problems.push_back("report reads named files, not standard input");
        return r;
    }
    if (!readAll(path, bytes, err)) {
        r.problems.push_back(err);
        return r;
    }
    if (isWve(path, bytes)) {
        if (bytes.size() < kHeaderSize) {
            r.problems.push_back("shorter than the 32-byte header (" + std::to_string(bytes.size()) + " bytes)");
            return r;
        }
        SndFile h = getHeader((const uint8_t *)bytes.data());
        unsigned bad = checkHeader(h, bytes.size());
        // Without the signature the other fields mean nothing, so the row ends here. The problems
        // found below do not end it: what sound there is still gets its picture and player.
        if (bad & kBadSignature) {
            r.problems.push_back("not a .WVE file: the signature is not \"ALawSoundFile**\"");
            return r;
        }
        r.header = true;
        r.repeats = h.Repeats;
        r.silence = h.SilenceInTicks;
        if (bad & kBadVersion)
            r.problems.push_back("the version is " + std::to_string(h.Version) + ", not 4111");
        if (bad & kTruncated)
            r.problems.push_back("truncated: " + std::to_string(bytes.size() - kHeaderSize) + " sample bytes, " +
                                 std::to_string(h.Samples) + " declared");
        if (bad & kTrailing)
            r.problems.push_back(std::to_string(bytes.size() - kHeaderSize - h.Samples) +
                                 " bytes follow the " + std::to_string(h.Samples) + " declared samples");
        // Plays no more than is both declared and present. With 1000 samples declared, a 632-byte
        // file gives 600 and a 1040-byte file gives 1000, leaving out the last 8 bytes. The size
        // check above keeps the subtraction from wrapping.
        size_t n = std::min<uint64_t>(h.Samples, bytes.size() - kHeaderSize);
        setSound(r, bytes.substr(kHeaderSize, n));
    } else {
        std::string alaw;
        if (!convertedBytes(path, alaw, err)) {
            r.problems.push_back(err);
            return r;
        }
        setSound(r, std::move(alaw));
    }
    r.pass = r.problems.empty();
    return r;
}

}  // namespace

int cmdReport(int argc, char **argv)
{
    Args a;
    int rc = beginCommand("report", {{'o', "output", true}, {'R', "recursive", false}}, kReportHelp, argc,
                          argv, a);
    if (rc >= 0)
        return rc;
    const std::string *o = a.last("output");
    if (o && o->empty())
        return usageError("report", "-o needs a file name");
    const std::string target = o ? *o : "report.html";
    std::vector<std::string> files;
    for (auto &name : a.names) {
        struct stat st;
        // stat follows links, so a linked directory named on the command line is expanded, unlike
        // one met inside listDir. A path that does not exist is kept as a file, so that rowOf
        // gives it a row with the error.
        if (name != "-" && stat(name.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
            listDir(name, a.has("recursive"), files);
        else
            files.push_back(name);
    }
    // Checked after the directories are expanded and before any work, because a page written there
    // would take the place of a sound file, perhaps an earlier report's neighbour picked up by
    // listDir.
    for (auto &f : files)
        if (f != "-" && target != "-" && sameFile(f, target)) {
            report(f, "the output " + target + " is this input");
            return kFailed;
        }
    catchSignals();
    std::vector<PageRow> rows;
    rc = kOk;
    for (auto &f : files) {
        rows.push_back(rowOf(f));
        if (!rows.back().pass)
            rc = kFailed;
    }
    const std::string page = reportPage(rows);
    Output out;
    std::string err;
    // The chain stops at the first step that fails, so err belongs to that step. A page that
    // cannot be written gives kFailed even when every row passed.
    if (!out.open(target, false, err) || !out.write(page.data(), page.size(), err) || !out.finish(err)) {
        report(target, err);
        return kFailed;
    }
    return rc;
}

}  // namespace wvetool
