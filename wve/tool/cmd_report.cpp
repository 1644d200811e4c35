/* wve report: one page to look at and listen to a set of files. */
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <sys/stat.h>

#include "batch.h"
#include "commands.h"
#include "io.h"
#include "manifest.h"
#include "measure.h"
#include "options.h"
#include "output.h"
#include "prompt_set.h"
#include "report_page.h"
#include "report_spool.h"
#include "soundfiles.h"
#include "syllables.h"
#include "targets.h"
#include "text.h"
#include "tool.h"
#include "wvefile.h"

using namespace wvecore;

namespace wvetool {

namespace {

const char kReportHelp[] =
    "Usage: wve report [OPTIONS] FILE|DIR...\n"
    "       wve report --manifest FILE [OPTIONS] [FILE|DIR...]\n"
    "Makes one HTML page to look at and listen to a set of files: a row per\n"
    "file with its figures and verdict as wve check gives them, a picture of\n"
    "the sound and a player. The page holds everything it shows and plays\n"
    "and asks for nothing when it is opened. A directory stands for its .WVE\n"
    "files and the sound files wve convert reads.\n"
    "\n"
    "  -o, --output FILE   the page (default report.html; \"-\": standard output;\n"
    "                      a directory: report.html in it, for more than 2,000\n"
    "                      files or 40 MB of sound an index of pages of 500)\n"
    "  -R, --recursive     take the directories beneath a directory too\n";

/* After the list of the limit options. */
const char kReportHelpEnd[] =
    "                      the limits, as wve check takes them, and its defaults\n"
    "                      unless --no-defaults (wve check --help)\n"
    "  --manifest FILE, --lang CODE, --strict\n"
    "                      the files a manifest names, as wve check takes them\n"
    "  -j, --jobs N        measure N files at a time (default: one per processor)\n"
    "  -f, --force         replace a read-only page (refused without)\n"
    "  --help              this text\n"
    "\n"
    "Exit codes: 0 every file passes, 1 usage error, 2 some file fails or cannot\n"
    "be read (the page is made either way).\n";

/* The keys of check's object whose figures break a limit, as the
   verdict gives them, each once. */
std::vector<std::string> failingKeys(const Figures &f)
{
    std::vector<std::string> keys;
    for (auto &p : f.problems)
        for (auto &k : p.cells)
            if (std::find(keys.begin(), keys.end(), k) == keys.end())
                keys.push_back(k);
    return keys;
}

/* Beyond these a set given -o DIR has an index and pages; a page holds
   at most as many. A page carries its sound in base64, 4/3 of a byte a
   sample, and about 3 KB a row of figures and picture. */
constexpr size_t kOnePageRows = 2000;
constexpr uint64_t kOnePageSound = 40000000;
constexpr size_t kPageRows = 500;
constexpr uint64_t kPageSound = 10000000;

/* What the run keeps of a row once it is measured: where its picture
   and sound are in the spool, and their size. */
struct KeptRow {
    SpoolPiece media;        /* the picture, then the sound */
    uint64_t pictureSize = 0;
    uint64_t samples = 0;    /* pictured */
    uint64_t soundBytes = 0; /* A-law bytes played */
};

/* A file measured: f gets check's figures, the spool its picture and
   the A-law bytes that convert makes of it (or the .WVE's). */
bool measureRow(const PlannedFile &p, bool strict, Figures &f, KeptRow &kept, Spool &spool,
                std::string &err)
{
    std::vector<int16_t> samples;
    std::vector<uint8_t> alaw;
    std::vector<std::pair<uint64_t, uint64_t>> clips;
    f = measurePlanned(p, strict, Capture{&samples, &alaw, &clips});
    PageRow r;
    if (f.measured) {
        const wvecore::Levels &l = f.levels;
        r.samples = samples.size();
        r.envelope = envelopeOf(samples.data(), samples.size());
        r.clipped = std::move(clips);   /* the samples check counts as clipped */
        if (l.active) {
            r.lead = (double)l.lead / 8000;
            r.trail = (double)l.trail / 8000;
            r.hasLevel = true;
            r.level = l.activeDb;
        }
        std::vector<int16_t>().swap(samples);
        r.alaw.assign(alaw.begin(), alaw.end());
        std::vector<uint8_t>().swap(alaw);
    }
    kept.samples = r.samples;
    kept.soundBytes = r.alaw.size();
    RowMedia m = rowMedia(r);
    std::string().swap(r.alaw);
    kept.pictureSize = m.picture.size();
    return spool.put(m.picture, m.sound, kept.media, err);
}

/* The row's figures and verdict as check gives them, once the whole set
   is measured; its picture and sound are in the spool. */
PageRow judgedRow(const Figures &f, const KeptRow &k, const std::string &set)
{
    PageRow r;
    r.file = f.file;
    r.header = f.header;
    r.repeats = f.repeats;
    r.silence = f.silence;
    r.check = figuresJson(f, set);
    r.pass = f.pass;
    for (auto &p : f.problems)
        r.problems.push_back(p.text);
    r.failing = failingKeys(f);
    r.samples = k.samples;
    r.sound = k.soundBytes > 0;
    return r;
}

/* A page's rows and their media, from the spool: rows first .. first+n-1
   of the set. */
class SpoolSink : public PageSink {
public:
    SpoolSink(PageBuffer &out, const Spool &spool, const std::vector<KeptRow> &kept, size_t first)
        : out(out), spool(spool), kept(kept), first(first)
    {
    }
    void text(const std::string &s) override { out.add(s); }
    void picture(size_t row) override
    {
        const KeptRow &k = kept[first + row];
        out.add(spool, {k.media.at, k.pictureSize});
    }
    void sound(size_t row) override
    {
        const KeptRow &k = kept[first + row];
        out.add(spool, {k.media.at + k.pictureSize, k.media.size - k.pictureSize});
    }

private:
    PageBuffer &out;
    const Spool &spool;
    const std::vector<KeptRow> &kept;
    size_t first;
};

/* A block of a page's rows as pageRow writes them, kept until its turn:
   the text, and where each row's picture and sound go in it. */
class HeldRows : public PageSink {
public:
    void text(const std::string &t) override { held += t; }
    void picture(size_t row) override { marks.push_back({held.size(), row, false}); }
    void sound(size_t row) override { marks.push_back({held.size(), row, true}); }
    /* Everything, in order, to out. */
    void replay(PageSink &out) const
    {
        size_t at = 0;
        for (auto &m : marks) {
            out.text(held.substr(at, m.at - at));
            if (m.sound)
                out.sound(m.row);
            else
                out.picture(m.row);
            at = m.at;
        }
        out.text(held.substr(at));
    }

private:
    struct Mark {
        size_t at, row;
        bool sound;
    };
    std::string held;
    std::vector<Mark> marks;
};

/* Rows a thread sums up or writes at a time. */
constexpr size_t kBlockRows = 64;

/* A page of n rows, row(i) each, summed up first in s: written to out
   through a buffer, the media from the spool. With jobs above 1 the rows
   are summed up and made into markup by that many threads, a block at a
   time, and each block is written in its turn. */
bool writePage(Output &out, PageSummary &s, size_t n, const std::function<PageRow(size_t)> &row,
               const Spool &spool, const std::vector<KeptRow> &kept, size_t first, unsigned jobs,
               std::string &err)
{
    const size_t blocks = (n + kBlockRows - 1) / kBlockRows;
    if (jobs <= 1 || blocks <= 1) {
        for (size_t i = 0; i < n; i++)
            s.add(row(i));
    } else {
        std::vector<PageSummary> parts(blocks);
        runBatch(blocks, jobs, [](size_t) { return false; }, [&](size_t b) {
            for (size_t i = b * kBlockRows; i < std::min(n, (b + 1) * kBlockRows); i++)
                parts[b].add(row(i));
        });
        for (auto &p : parts)
            s.merge(p);
    }
    PageBuffer buf(out);
    SpoolSink sink(buf, spool, kept, first);
    buf.add(pageHead(s));
    if (jobs <= 1 || blocks <= 1) {
        for (size_t i = 0; i < n; i++)
            pageRow(s, row(i), i, sink);
    } else {
        std::mutex m;
        std::condition_variable cv;
        size_t turn = 0;
        runBatch(blocks, jobs, [](size_t) { return false; }, [&](size_t b) {
            HeldRows held;
            for (size_t i = b * kBlockRows; i < std::min(n, (b + 1) * kBlockRows); i++)
                pageRow(s, row(i), i, held);
            std::unique_lock<std::mutex> g(m);
            cv.wait(g, [&] { return turn == b; });   /* the blocks before it are handed out already */
            g.unlock();
            held.replay(sink);
            g.lock();
            turn++;
            cv.notify_all();
        });
    }
    buf.add(pageTail(s));
    return buf.finish(err);
}

/* The name of page k (from 1) of an index named index: report.html's
   are report-001.html, report-002.html, ... beside it. */
std::string pageName(const std::string &index, size_t k)
{
    std::string stem = index;
    const size_t slash = stem.rfind('/'), dot = stem.rfind('.');
    std::string ext;
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash + 1)) {
        ext = stem.substr(dot);
        stem.erase(dot);
    }
    char n[24];
    std::snprintf(n, sizeof n, "-%03zu", k);
    return stem + n + ext;
}

/* The files of the run, to keep a page from replacing one: looked at
   when a page's name is found taken. */
class Inputs {
public:
    explicit Inputs(const std::vector<std::string> &files) : files(files) {}
    /* False with err when name is one of the files, by any name or link. */
    bool none(const std::string &name, std::string &err)
    {
        struct stat st;
        if (stat(name.c_str(), &st) != 0)
            return true;
        if (!listed) {
            for (auto &f : files) {
                struct stat fs;
                if (f != "-" && stat(f.c_str(), &fs) == 0)
                    ids.push_back({fs.st_dev, fs.st_ino});
            }
            std::sort(ids.begin(), ids.end());
            listed = true;
        }
        if (!std::binary_search(ids.begin(), ids.end(), std::make_pair(st.st_dev, st.st_ino)))
            return true;
        err = problemText(FileProblem::IsTheInput, name);
        return false;
    }

private:
    const std::vector<std::string> &files;
    std::vector<std::pair<dev_t, ino_t>> ids;
    bool listed = false;
};

/* The line of a page of an index: the index, which rows of the set it
   holds, the pages before and after it. Names made of the index's
   usual name need no escapes. */
std::string pageNav(const std::string &index, const std::string &target, size_t k, size_t pages, size_t first,
                    size_t n, size_t files)
{
    std::string o = "<p id=\"wve-nav\"><a href=\"" + index + "\" rel=\"index\">The set</a>: files " +
                    std::to_string(first + 1) + " to " + std::to_string(first + n) + " of " +
                    std::to_string(files) + ", page " + std::to_string(k + 1) + " of " + std::to_string(pages);
    if (k > 0)
        o += " \u00b7 <a href=\"" + baseName(pageName(target, k)) + "\" rel=\"prev\">previous</a>";
    if (k + 1 < pages)
        o += " \u00b7 <a href=\"" + baseName(pageName(target, k + 2)) + "\" rel=\"next\">next</a>";
    return o + "</p>\n";
}

}  // namespace

int cmdReport(int argc, char **argv)
{
    std::vector<OptSpec> specs = {{'o', "output", true}, {'R', "recursive", false}, {0, "limits", true},
                                  {'j', "jobs", true}, {'f', "force", false}};
    addLimitOptions(specs);
    addManifestOptions(specs, true);
    Args a;
    const std::string help = kReportHelp + limitOptionsList() + kReportHelpEnd;
    int rc = beginCommand("report", specs, help.c_str(), argc, argv, a);
    if (rc >= 0)
        return rc;
    KindLimits kinds;
    std::string err;
    if (!limitsFromArgs(a, kinds, err))
        return usageError("report", err);
    const Limits &lim = kinds[kSpeech];
    Manifest manifest;
    if ((rc = manifestFromArgs("report", a, manifest)) >= 0)
        return rc;
    unsigned jobs = 1;
    if (!jobsOption("report", a, jobs))
        return kUsage;
    std::string target;
    bool inDir = false;
    if ((rc = singleTarget("report", a, "report.html", target, &inDir)) >= 0)
        return rc;
    std::vector<std::string> files;
    for (auto &name : a.names) {
        struct stat st;
        if (name != "-" && stat(name.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
            listSoundFiles(name, a.has("recursive"), files);
        else
            files.push_back(name);
    }
    const std::vector<PlannedFile> plan =
        manifest.path.empty() ? plainPlan(files, lim)
                              : planManifest(manifest, manifestCandidates(manifest, a.names, a.has("recursive")), kinds);
    if (!manifest.path.empty()) {
        files.clear();
        for (const PlannedFile &p : plan)
            if (p.measure)
                files.push_back(p.path);
    }
    for (auto &f : files)
        if (f != "-" && target != "-" && isTheInput(f, target, err)) {
            fileError(f, err);
            return kFailed;
        }
    catchSignals();
    /* The page (or the index) is begun now, so the spool can be made
       beside it; the scratch slots of the batch's threads are made
       first, while none is pending. */
    reserveScratchSlots(jobs);
    Output out;
    Spool spool;
    if (!out.open(target, false, err, a.has("force")) || !spool.open(out, err)) {
        fileError(target, err);
        return kFailed;
    }
    if (!manifest.path.empty())
        startSyllableCounter();   /* before the threads: it sets the locale for a moment */
    std::vector<Figures> figures(plan.size());
    std::vector<KeptRow> kept(plan.size());
    const bool strict = a.has("strict");
    std::atomic<bool> spooled{true};
    std::string spoolErr;
    std::mutex spoolErrLock;
    runBatch(plan.size(), jobs, [&](size_t i) { return plan[i].path == "-"; }, [&](size_t i) {
        std::string e;
        if (!measureRow(plan[i], strict, figures[i], kept[i], spool, e) && spooled.exchange(false)) {
            std::lock_guard<std::mutex> g(spoolErrLock);
            spoolErr = e;
        }
        if (!figures[i].measured && figures[i].inSet && !figures[i].problems.empty())
            fileError(plan[i].path, figures[i].problems.front().text);
    });
    if (!spooled) {
        fileError(target, spoolErr);
        return kFailed;
    }
    /* The page has the set's figures in each row's object, under "set". */
    const SetFigures set = setFigures(figures);
    judgeSet(figures, set, lim);
    judgeScript(figures, set, lim);
    rc = kOk;
    uint64_t sound = 0;
    for (size_t i = 0; i < figures.size(); i++) {
        sound += kept[i].soundBytes;
        if (!figures[i].pass)
            rc = kFailed;
    }
    auto row = [&](size_t i) { return judgedRow(figures[i], kept[i], setJson(set, figures, figures[i])); };

    /* A large set given a directory: pages of its rows with their sound,
       each put in place as it is done (as many at once as the jobs),
       then the index of them all. */
    std::vector<std::string> pageOf;   /* each row's page and anchor, on an index */
    if (inDir && (plan.size() > kOnePageRows || sound > kOnePageSound)) {
        std::vector<size_t> starts;
        uint64_t inPage = 0;
        for (size_t i = 0; i < kept.size(); i++) {
            if (starts.empty() || i - starts.back() == kPageRows || inPage + kept[i].soundBytes > kPageSound) {
                starts.push_back(i);
                inPage = 0;
            }
            inPage += kept[i].soundBytes;
        }
        starts.push_back(kept.size());
        const size_t pages = starts.size() - 1;
        const std::string index = baseName(target);
        /* Every page is checked as its output before any is written. */
        Inputs inputs(files);
        pageOf.resize(kept.size());
        for (size_t k = 0; k < pages; k++) {
            const std::string name = pageName(target, k + 1);
            for (size_t i = starts[k]; i < starts[k + 1]; i++)
                pageOf[i] = baseName(name) + "#wve-row" + std::to_string(i - starts[k]);
            if (!inputs.none(name, err) || !Output::check(name, false, a.has("force"), err)) {
                fileError(name, err);
                return kFailed;
            }
        }
        std::atomic<bool> written{true};
        runBatch(pages, jobs, [](size_t) { return false; }, [&](size_t k) {
            const size_t first = starts[k], n = starts[k + 1] - first;
            const std::string name = pageName(target, k + 1);
            PageSummary head;
            head.nav = pageNav(index, target, k, pages, first, n, plan.size());
            Output page;
            std::string e;
            bool ok = page.open(name, false, e, a.has("force")) &&
                      writePage(page, head, n, [&](size_t i) { return row(first + i); }, spool, kept, first, 1, e);
            if (!ok) {
                fileError(name, e);
                written = false;
            }
        });
        if (!written)
            return kFailed;   /* the older index stays */
    }
    PageSummary all;
    all.index = !pageOf.empty();
    if (!writePage(out, all, kept.size(), [&](size_t i) {
            PageRow r = row(i);
            if (!pageOf.empty())
                r.page = pageOf[i];
            return r;
        }, spool, kept, 0, jobs, err)) {
        fileError(target, err);
        return kFailed;
    }
    return rc;
}

}  // namespace wvetool
