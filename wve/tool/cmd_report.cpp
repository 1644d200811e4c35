/* wve report: one page to look at and listen to a set of files. */
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <sys/stat.h>

#include <sndfile.h>

#include "batch.h"
#include "commands.h"
#include "io.h"
#include "manifest.h"
#include "measure.h"
#include "options.h"
#include "output.h"
#include "prompt_set.h"
#include "report_page.h"
#include "soundfiles.h"
#include "syllables.h"
#include "targets.h"
#include "text.h"
#include "tool.h"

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
    "                      a directory: report.html in it)\n"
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

/* A file's row as measured: the picture of the sound, the A-law bytes
   that convert makes of it (or the .WVE's); f gets check's figures. */
PageRow measuredRow(const PlannedFile &p, bool strict, Figures &f)
{
    std::vector<int16_t> samples;
    std::vector<uint8_t> alaw;
    std::vector<std::pair<uint64_t, uint64_t>> clips;
    f = measurePlanned(p, strict, Capture{&samples, &alaw, &clips});
    PageRow r;
    r.file = p.path;
    r.header = f.header;
    r.repeats = f.repeats;
    r.silence = f.silence;
    if (!f.measured)
        return r;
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
    r.alaw.assign(alaw.begin(), alaw.end());
    return r;
}

/* The row's figures and verdict as check gives them, once the whole set
   is measured. */
void judgedRow(PageRow &r, const Figures &f, const std::string &set)
{
    r.check = figuresJson(f, set);
    r.pass = f.pass;
    for (auto &p : f.problems)
        r.problems.push_back(p.text);
    r.failing = failingKeys(f);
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
    if ((rc = singleTarget("report", a, "report.html", target)) >= 0)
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
    if (!Output::check(target, false, a.has("force"), err)) {   /* before any file is measured */
        fileError(target, err);
        return kFailed;
    }
    catchSignals();
    if (!manifest.path.empty())
        startSyllableCounter();   /* before the threads: it sets the locale for a moment */
    std::vector<PageRow> rows(plan.size());
    std::vector<Figures> figures(plan.size());
    const bool strict = a.has("strict");
    runBatch(plan.size(), jobs, [&](size_t i) { return plan[i].path == "-"; }, [&](size_t i) {
        rows[i] = measuredRow(plan[i], strict, figures[i]);
        if (!figures[i].measured && figures[i].inSet && !figures[i].problems.empty())
            fileError(plan[i].path, figures[i].problems.front().text);
    });
    /* The page has the set's figures in each row's object, under "set". */
    const SetFigures set = setFigures(figures);
    judgeSet(figures, set, lim);
    judgeScript(figures, set, lim);
    rc = kOk;
    for (size_t i = 0; i < rows.size(); i++) {
        judgedRow(rows[i], figures[i], setJson(set, figures, figures[i]));
        if (!rows[i].pass)
            rc = kFailed;
    }
    const std::string page = reportPage(rows);
    Output out;
    if (!out.open(target, false, err, a.has("force")) || !out.write(page.data(), page.size(), err) ||
        !out.finish(err)) {
        fileError(target, err);
        return kFailed;
    }
    return rc;
}

}  // namespace wvetool
