// wve report: the figures of the checks, the set's line and the failing
// cells, on pages made in this process from rows of its own and opened in
// headless chromium.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "page_probe.h"
#include "temp_dir.h"

#ifdef WVE_PAGE
#include "measure.h"
#include "prompt_limits.h"
#include "report_page.h"

using pageprobe::Steps;
using wvetool::PageRow;

namespace {

PageRow row(const std::string &check, std::vector<std::string> failing = {})
{
    PageRow r;
    r.check = check;
    const size_t at = check.find("\"file\":\"") + 8;
    r.file = check.substr(at, check.find('"', at) - at);
    r.pass = failing.empty() && check.find("\"pass\":true") != std::string::npos;
    if (!r.pass)
        r.problems.push_back("a problem");
    r.failing = std::move(failing);
    return r;
}

// The page of rows opened, then each of exprs evaluated.
pageprobe::Probe openPage(const std::vector<PageRow> &rows, const std::vector<std::string> &exprs)
{
    TempDir dir("wvepage");
    dir.put("p.html", wvetool::reportPage(rows));
    Steps steps;
    steps.ready();
    for (auto &e : exprs)
        steps.eval(e);
    pageprobe::Probe p = pageprobe::probe(dir.at("p.html"), steps);
    EXPECT_EQ(p.code, 0) << p.error;
    for (auto &c : p.console)
        ADD_FAILURE() << "console: " << c;
    for (auto &n : p.requests)
        ADD_FAILURE() << "request: " << n;
    EXPECT_EQ(p.results.size(), exprs.size());
    p.results.resize(exprs.size());
    return p;
}

// The keys of the cells marked failing, row by row.
const char kMarked[] =
    "Array.from(document.querySelectorAll('tbody tr')).map(function (tr) {"
    " return Array.from(tr.querySelectorAll('td.bad')).map(function (td) { return td.dataset.key; }).join(','); })"
    ".join('\\n')";

// Per key: its heading, whether it has a title, and its cells top to bottom.
const char kColumns[] = R"JS((function (keys) {
  return keys.map(function (k) {
    var th = document.querySelector('th[data-key="' + k + '"]');
    if (!th) return k + ": no column";
    return [th.textContent, th.title ? "titled" : "untitled"].concat(
      Array.from(document.querySelectorAll('tbody td[data-key="' + k + '"]')).map(function (td) {
        return td.textContent; })).join("|");
  }).join("\n");
}))JS";

// The set's line: "hidden" or its text, then what is marked in it ("line"
// for the whole of it, else the keys of its marked parts).
const char kSetLine[] = R"JS((function () {
  var p = document.getElementById("wve-set");
  if (p.hidden || p.offsetParent === null) return "hidden";
  var marks = p.classList.contains("bad") ? ["line"] : [];
  p.querySelectorAll(".bad").forEach(function (e) { marks.push(e.dataset.key); });
  return p.textContent + "\n" + marks.join(",") + "\n" + p.querySelectorAll("*:not(span)").length;
})())JS";

TEST(ReportChecks, NewFiguresShowInColumnsAndTheirFailingCellsAreMarked)
{
    NEED_BROWSER();
    const std::vector<PageRow> rows = {
        row(R"({"file":"hiss.WVE","seconds":2.500,"active_level_db":-26.10,"noise_db":-48.20,"snr_db":22.10,)"
            R"("band_edge_db":-9.65,"rumble_db":-31.00,"dropout_ms":250,"seam":-2.40,"bytes":20532,"wve":true,)"
            R"("repeats":3,"silence":16,"pass":false,"problems":["a problem"]})",
            {"file", "noise_db", "snr_db", "band_edge_db", "rumble_db", "dropout_ms", "seam"}),
        // No speech and no loop: the figures that need them are null.
        row(R"({"file":"quiet.wav","seconds":1.000,"active_level_db":null,"noise_db":null,"snr_db":null,)"
            R"("band_edge_db":null,"rumble_db":null,"dropout_ms":null,"seam":null,"bytes":8032,"wve":false,)"
            R"("repeats":null,"silence":null,"pass":false,"problems":["a problem"]})",
            {"active_level_db", "seam"}),
        // A file that could not be read: no figures at all.
        row(R"({"file":"gone.WVE","pass":false,"problems":["No such file or directory"]})"),
        row(R"({"file":"good.WVE","seconds":3.125,"active_level_db":-25.93,"noise_db":-70.01,"snr_db":44.08,)"
            R"("band_edge_db":-27.35,"rumble_db":-45.50,"dropout_ms":0,"seam":null,"bytes":25032,"wve":true,)"
            R"("repeats":1,"silence":0,"pass":true,"problems":[]})"),
    };
    auto p = openPage(rows, {std::string(kColumns) +
                             "(['noise_db','snr_db','band_edge_db','rumble_db','dropout_ms','seam','repeats'])",
                         kMarked, kSetLine});
    EXPECT_EQ(p.results[0], "noise|titled|-48.2|\u2013|\u2013|-70.0\n"
                            "SNR|titled|22.1|\u2013|\u2013|44.1\n"
                            "band edge|titled|-9.7|\u2013|\u2013|-27.4\n"
                            "rumble|titled|-31.0|\u2013|\u2013|-45.5\n"
                            "dropout|titled|250|\u2013|\u2013|0\n"
                            "seam|titled|-2.4|\u2013|\u2013|\u2013\n"
                            "repeats|titled|3|\u2013|\u2013|1");
    EXPECT_EQ(p.results[1], "file,noise_db,snr_db,band_edge_db,rumble_db,dropout_ms,seam\n"
                            "active_level_db,seam\n\n");
    EXPECT_EQ(p.results[2], "hidden");   // no row carries the set's figures
}

// The set's figures as every measured row carries them.
const std::string kSet = R"({"files":11,"median_level_db":-20.02,"lowest_level_db":-26.05,)"
                         R"("highest_level_db":-19.71,"farthest":[{"deviation_db":-6.03,"file":"low.WVE"},{"deviation_db":0.31,"file":"<i>odd</i>.WVE"}]})";
const std::string kSetText = "The set: 11 files, median active level -20.0 dBFS, spread -26.1 to -19.7 dBFS "
                             "(6.3 dB), farthest from the median: low.WVE, <i>odd</i>.WVE";

std::string measured(const std::string &name, double level, const std::string &set, bool pass)
{
    return "{\"file\":\"" + name + "\",\"seconds\":2.000,\"active_level_db\":" + std::to_string(level) +
           ",\"bytes\":16032,\"wve\":true,\"repeats\":1,\"silence\":0,\"set\":" + set + ",\"pass\":" +
           (pass ? "true" : "false") + ",\"problems\":[" + (pass ? "" : "\"a problem\"") + "]}";
}

TEST(ReportChecks, SetLineShowsTheMedianAndSpreadAndMarksWhatFails)
{
    NEED_BROWSER();
    const std::string unread = R"({"file":"gone.WVE","pass":false,"problems":["No such file or directory"]})";
    const struct {
        const char *what;
        std::vector<PageRow> rows;
        std::string line, table;   // kSetLine's result, kMarked's
    } cases[] = {
        {"a file beyond max-level-deviation: its level marked, the line not",
         {row(measured("mid.WVE", -20.02, kSet, true)), row(measured("low.WVE", -26.05, kSet, false), {"active_level_db"})},
         kSetText + "\n\n0",
         "\nactive_level_db"},
        {"the spread too wide: the lowest and the highest marked on every row's account",
         {row(measured("mid.WVE", -20.02, kSet, false), {"set.lowest_level_db", "set.highest_level_db"}),
          row(measured("low.WVE", -26.05, kSet, false), {"set.lowest_level_db", "set.highest_level_db"})},
         kSetText + "\nset.lowest_level_db,set.highest_level_db\n0",
         "\n"},
        {"the whole set named, or a figure of it the line does not show: the line marked",
         {row(measured("mid.WVE", -20.02, kSet, false), {"set"}),
          row(measured("low.WVE", -26.05, kSet, false), {"set.total_bytes", "bytes"})},
         kSetText + "\nline\n0",
         "\nbytes"},
        {"a file that could not be read first, and a set with no level at all",
         {row(unread),
          row(measured("one.WVE", 0, R"({"files":1,"median_level_db":null,"lowest_level_db":null,)"
                                     R"("highest_level_db":null,"farthest":[]})", true))},
         "The set: 1 file, median active level \u2013 dBFS, spread \u2013 to \u2013 dBFS (\u2013 dB), "
         "farthest from the median: \u2013\n\n0",
         "\n"},
    };
    for (auto &c : cases) {
        SCOPED_TRACE(c.what);
        auto p = openPage(c.rows, {kSetLine, kMarked});
        EXPECT_EQ(p.results[0], c.line);
        EXPECT_EQ(p.results[1], c.table);
    }
}

// Every limit's figures, as check's object of a measured file holds them,
// have a cell that its problem marks (the set's own figures, which the
// set's line shows, aside): a problem naming its cells is marked without
// code of its own.
TEST(ReportChecks, EveryLimitsFiguresHaveACellToMark)
{
    NEED_BROWSER();
    wvetool::Figures f;
    f.file = "every.WVE";
    f.measured = f.wve = f.header = true;
    f.samples = 8000;
    f.bytes = 8032;
    f.repeats = 2;
    f.truePeakDb = -3.0;
    f.lufs = -23.0;
    const std::string check = wvetool::figuresJson(f);
    std::vector<PageRow> rows;
    std::string want;
    for (const wvetool::LimitSpec &s : wvetool::kLimits)
        for (const char *k : s.keys) {
            if (!k || std::string(k).rfind("set", 0) == 0)
                continue;
            rows.push_back(row(check, {k}));
            want += (want.empty() ? "" : "\n") + std::string(k);
        }
    ASSERT_FALSE(rows.empty());
    auto p = openPage(rows, {kMarked});
    EXPECT_EQ(p.results[0], want);
}

}  // namespace
#endif
