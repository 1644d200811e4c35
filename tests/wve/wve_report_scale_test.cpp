// wve report on large sets: a set just past the size of one page given a
// directory is an index and pages, every file reachable from the index
// and its sound on its page; the run's memory does not grow with the
// sound; the page's scratch is beside it and nothing is left behind.
#include <dirent.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "core/alaw.h"
#include "core/clip.h"
#include "page_probe.h"
#include "wve_tool_run.h"

using namespace wvetest;

namespace {

// The A-law bytes of file i of a set, n of them: a tone of its own
// pitch and phase.
std::string promptBytes(size_t i, size_t n)
{
    std::string b(n, '\0');
    const double hz = 150 + (double)(i % 97) * 31, phase = (double)(i % 89) * 0.07;
    for (size_t k = 0; k < n; k++)
        b[k] = (char)wvecore::alawStep(0.3 * std::sin(2 * M_PI * hz * (double)k / 8000 + phase) * wvecore::kAlawScale).byte;
    return b;
}

// Writes files P00000.WVE .. of n samples each into dir/sub; their names.
std::vector<std::string> writeSet(const TempDir &dir, const std::string &sub, size_t files, size_t n)
{
    mkdir(dir.at(sub).c_str(), 0700);
    std::vector<std::string> names;
    for (size_t i = 0; i < files; i++) {
        char name[32];
        snprintf(name, sizeof name, "P%05zu.WVE", i);
        Bytes h(wvecore::kHeaderSize);
        wvecore::putHeader(wvecore::makeHeader((uint32_t)n, 0, 1), h.data());
        dir.put(sub + "/" + name, std::string(h.begin(), h.end()) + promptBytes(i, n));
        names.push_back(sub + "/" + name);
    }
    return names;
}

std::vector<std::string> listing(const std::string &dir)
{
    std::vector<std::string> v;
    if (DIR *d = opendir(dir.c_str())) {
        while (dirent *e = readdir(d))
            if (e->d_name[0] != '.')
                v.push_back(e->d_name);
        closedir(d);
    }
    std::sort(v.begin(), v.end());
    return v;
}

std::string unbase64(const std::string &s)
{
    std::string o;
    uint32_t v = 0;
    int bits = 0;
    for (char c : s) {
        const char *a = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
        const char *p = c ? strchr(a, c) : nullptr;
        if (!p)
            break;
        v = v << 6 | (uint32_t)(p - a);
        if ((bits += 6) >= 8) {
            bits -= 8;
            o += (char)(v >> bits & 0xFF);
        }
    }
    return o;
}

// The rows of a page as its data holds them: each row's name, the page
// and anchor that play it (on an index) and the id of its sound.
struct DataRow {
    std::string name, page, sound;
};

std::string member(const std::string &obj, const std::string &key)
{
    const std::string k = "\"" + key + "\":\"";
    const size_t at = obj.find(k);
    if (at == std::string::npos)
        return "";
    const size_t from = at + k.size();
    return obj.substr(from, obj.find('"', from) - from);
}

std::vector<DataRow> dataRows(const std::string &page)
{
    std::vector<DataRow> v;
    for (size_t at = 0;;) {
        const std::string open = "<script type=\"application/json\" id=\"wve-r" + std::to_string(v.size()) + "\">";
        if ((at = page.find(open, at)) == std::string::npos)
            return v;
        const size_t end = page.find("</script>", at);
        const std::string obj = page.substr(at, end - at);
        v.push_back({member(obj, "name"), member(obj, "page"), member(obj, "sound")});
        at = end;
    }
}

// The sound element's bytes of a page, by its id.
std::string soundOf(const std::string &page, const std::string &id)
{
    const std::string open = "<script type=\"application/octet-stream\" id=\"" + id + "\">";
    const size_t at = page.find(open);
    if (at == std::string::npos)
        return "<none>";
    const size_t from = at + open.size();
    return unbase64(page.substr(from, page.find('<', from) - from));
}

// A set one file past a single page's 2,000, given a directory: the
// index holds every row and no sound, each row leads to a page of at
// most 500 that plays that file's own bytes; the pages link each other.
// The same set given a file, and a set of 2,000, are one page.
TEST(ReportScale, LargeSetInADirectoryIsAnIndexAndPagesOfItsSound)
{
    TempDir dir;
    const size_t kFiles = 2001, kSamples = 400;
    std::vector<std::string> files = writeSet(dir, "set", kFiles, kSamples);
    mkdir(dir.at("out").c_str(), 0700);
    Result r = wveRun({"report", "--no-defaults", "-j", "3", "-o", "out/", "set"}, dir.path);
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(listing(dir.at("out")), (std::vector<std::string>{"report-001.html", "report-002.html", "report-003.html",
                                                                "report-004.html", "report-005.html", "report.html"}));
    const std::string index = sndpack::slurp(dir.at("out/report.html"));
    const std::vector<DataRow> rows = dataRows(index);
    ASSERT_EQ(rows.size(), kFiles);
    EXPECT_EQ(index.find("application/octet-stream"), std::string::npos);
    std::map<std::string, std::string> pages;
    std::map<std::string, std::vector<DataRow>> held;
    for (size_t i = 0; i < rows.size(); i++) {
        SCOPED_TRACE(files[i]);
        ASSERT_EQ(rows[i].name, files[i]);
        EXPECT_EQ(rows[i].sound, "");
        const size_t hash = rows[i].page.find("#wve-row");
        ASSERT_NE(hash, std::string::npos) << rows[i].page;
        const std::string name = rows[i].page.substr(0, hash);
        const size_t k = std::stoul(rows[i].page.substr(hash + 8));
        if (!pages.count(name)) {
            pages[name] = sndpack::slurp(dir.at("out/" + name));
            held[name] = dataRows(pages[name]);
        }
        const std::string &page = pages[name];
        const std::vector<DataRow> &there = held[name];
        EXPECT_NE(page.find("<tr data-row=\"" + std::to_string(k) + "\" id=\"wve-row" + std::to_string(k) + "\""),
                  std::string::npos)
            << rows[i].page;
        ASSERT_LT(k, there.size());
        EXPECT_LE(there.size(), 500u);
        EXPECT_EQ(there[k].name, files[i]);
        EXPECT_EQ(there[k].page, "");
        EXPECT_TRUE(soundOf(page, there[k].sound) == promptBytes(i, kSamples)) << there[k].sound;
    }
    EXPECT_EQ(pages.size(), 5u);
    const std::string &second = pages["report-002.html"];
    for (auto link : {"href=\"report.html\"", "href=\"report-001.html\"", "href=\"report-003.html\""})
        EXPECT_NE(second.find(link), std::string::npos) << link;
    EXPECT_EQ(pages["report-005.html"].find("rel=\"next\""), std::string::npos);

    // One page: the set given a file; 2,000 files given a directory.
    r = wveRun({"report", "--no-defaults", "-j", "3", "-o", "one.html", "set"}, dir.path);
    ASSERT_EQ(r.code, 0) << r.err;
    const std::string one = sndpack::slurp(dir.at("one.html"));
    const std::vector<DataRow> all = dataRows(one);
    ASSERT_EQ(all.size(), kFiles);
    EXPECT_TRUE(soundOf(one, all.back().sound) == promptBytes(kFiles - 1, kSamples));
    ASSERT_EQ(unlink(dir.at("set/P02000.WVE").c_str()), 0);
    mkdir(dir.at("few").c_str(), 0700);
    r = wveRun({"report", "--no-defaults", "-j", "3", "-o", "few", "set"}, dir.path);
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(listing(dir.at("few")), std::vector<std::string>{"report.html"});
    EXPECT_EQ(dataRows(sndpack::slurp(dir.at("few/report.html"))).size(), kFiles - 1);
}

// The index's tables after a sort: how many, the rows of the first and
// the last, and the names first in the first, second and last.
const char kOrder[] = R"JS((function () {
  var bodies = document.querySelectorAll("#wve-table tbody, table.wve-more tbody");
  var first = function (b) { return b.rows[0].querySelector("td.name").textContent.replace(/^set\/|\.WVE$/g, ""); };
  return [bodies.length, bodies[0].rows.length, bodies[bodies.length - 1].rows.length,
          first(bodies[0]), first(bodies[1]), first(bodies[bodies.length - 1])].join(" ");
})())JS";

// In a browser: the index opens with its first rows drawn and sorts
// across its tables; a row far down, once scrolled to, has its picture
// and leads to the page that holds it, which opens at that row and plays
// the file's own sound.
TEST(ReportScale, EachIndexRowLeadsToItsPageWhichPlaysIt)
{
    NEED_BROWSER();
    TempDir dir;
    const size_t kSamples = 400;
    writeSet(dir, "set", 2001, kSamples);
    mkdir(dir.at("out").c_str(), 0700);
    ASSERT_EQ(wveRun({"report", "--no-defaults", "-o", "out/", "set"}, dir.path).code, 0);
    const std::string decodedHex =
        "Array.from(new Uint8Array(window.wveDecoded[234].buffer))"
        ".map(function (b) { return (b < 16 ? '0' : '') + b.toString(16); }).join('')";
    auto p = pageprobe::probe(
        dir.at("out/report.html"),
        pageprobe::Steps()
            .ready()
            .eval("String(document.querySelectorAll('tbody tr').length) + ' ' +"
                  " String(!!document.querySelector('tr[data-row=\"0\"] svg.wave')) + ' ' +"
                  " String(document.querySelectorAll('button.play, script[type=\"application/octet-stream\"]').length)")
            .click("th[data-key=file]")
            .click("th[data-key=file]")
            .eval(kOrder)
            .eval("document.querySelector('tr[data-row=\"1234\"]').scrollIntoView(); ''")
            .wait("document.querySelector('tr[data-row=\"1234\"] svg.wave')")
            .eval("document.querySelector('tr[data-row=\"1234\"] a.play').getAttribute('href')")
            .click("tr[data-row='1234'] td.name a")
            .wait("location.hash === '#wve-row234' && document.body.dataset.ready === '1'")
            .eval("location.pathname.split('/').pop() + ' ' + document.querySelector(':target td.name').textContent")
            .click("tr[data-row='234'] button.play")
            .wait("window.wveDecoded && window.wveDecoded[234]")
            .eval(decodedHex));
    EXPECT_EQ(p.code, 0) << p.error;
    for (auto &c : p.console)
        ADD_FAILURE() << "console: " << c;
    EXPECT_EQ(p.requests, std::vector<std::string>{"file://" + dir.at("out/report-003.html")});
    ASSERT_EQ(p.results.size(), 6u);
    EXPECT_EQ(p.results[0], "2001 true 0");
    EXPECT_EQ(p.results[1], "21 100 1 P02000 P01900 P00000");
    EXPECT_EQ(p.results[2], "");
    EXPECT_EQ(p.results[3], "report-003.html#wve-row234");
    EXPECT_EQ(p.results[4], "report-003.html set/P01234.WVE");
    std::string want;
    for (char c : promptBytes(1234, kSamples)) {
        const uint16_t v = (uint16_t)wvecore::alawDecode((uint8_t)c);
        char h[8];
        snprintf(h, sizeof h, "%02x%02x", v & 0xFF, v >> 8);
        want += h;
    }
    EXPECT_TRUE(p.results[5] == want) << p.results[5].substr(0, 64);
}

// A page that cannot be replaced is reported before any is written: the
// older pages and index stay as they were, and no new page is made. The
// index, written last, leaves the older one when it cannot be written.
TEST(ReportScale, APageThatCannotBeReplacedLeavesTheOlderPagesAndIndex)
{
    TempDir dir;
    writeSet(dir, "set", 2001, 80);
    mkdir(dir.at("out").c_str(), 0700);
    for (auto n : {"report.html", "report-002.html", "report-003.html"})
        dir.put(std::string("out/") + n, "old");
    chmod(dir.at("out/report-002.html").c_str(), 0444);
    Result r = wveRun({"report", "--no-defaults", "-o", "out/", "set"}, dir.path);
    EXPECT_EQ(r.code, 2);
    EXPECT_EQ(r.err, "wve: out/report-002.html: the output out/report-002.html is read-only, left alone (--force "
                     "replaces it)\n");
    for (auto n : {"report.html", "report-002.html", "report-003.html"})
        EXPECT_EQ(dir.get(std::string("out/") + n), "old") << n;
    EXPECT_EQ(listing(dir.at("out")), (std::vector<std::string>{"report-002.html", "report-003.html", "report.html"}));
    r = wveRun({"report", "--no-defaults", "-f", "-o", "out/", "set"}, dir.path);
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(dataRows(dir.get("out/report.html")).size(), 2001u);
    EXPECT_EQ(dataRows(dir.get("out/report-002.html")).size(), 500u);

    // An index that cannot be written (larger than the file size limit,
    // its pages not) leaves the older one, with the pages made anew.
    dir.put("out/report.html", "old");
    dir.put("out/report-001.html", "old");
    r = sndpack::run(wveProgram(), {"report", "--no-defaults", "-f", "-o", "out/", "set"}, dir.path, [] {
        struct rlimit rl = {4 << 20, 4 << 20};
        setrlimit(RLIMIT_FSIZE, &rl);
    });
    EXPECT_EQ(r.code, 2);
    EXPECT_EQ(r.err, "wve: out/report.html: cannot write the output: File too large\n");
    EXPECT_EQ(dir.get("out/report.html"), "old");
    EXPECT_EQ(dataRows(dir.get("out/report-001.html")).size(), 500u);
    EXPECT_EQ(listing(dir.at("out")).size(), 6u);
}

// A spool that cannot be written (past the file size limit) is reported
// and leaves the older page and nothing else.
TEST(ReportScale, ASpoolThatCannotBeWrittenLeavesTheOlderPage)
{
    TempDir dir;
    writeSet(dir, "set", 10, 8000);
    dir.put("r.html", "old");
    Result r = sndpack::run(wveProgram(), {"report", "--no-defaults", "-o", "r.html", "set"}, dir.path, [] {
        struct rlimit rl = {65536, 65536};
        setrlimit(RLIMIT_FSIZE, &rl);
    });
    EXPECT_EQ(r.signal, 0);
    EXPECT_EQ(r.code, 2);
    EXPECT_EQ(r.err, "wve: r.html: cannot keep the page's sound: File too large\n");
    EXPECT_EQ(dir.get("r.html"), "old");
    EXPECT_EQ(listing(dir.path), (std::vector<std::string>{"r.html", "set"}));
}

// The peak memory of a run, from its ru_maxrss, in KB: that of the
// largest child waited for so far, so the runs go smallest first.
long childrenPeakKb()
{
    struct rusage ru;
    getrusage(RUSAGE_CHILDREN, &ru);
    return ru.ru_maxrss;
}

// Twelve times the sound takes no more memory than two files in flight:
// the run keeps each file's figures, not its picture or sound.
TEST(ReportScale, PeakMemoryDoesNotGrowWithTheSound)
{
#if defined(__SANITIZE_ADDRESS__)
    setenv("ASAN_OPTIONS", "quarantine_size_mb=0:detect_leaks=0", 1);   // freed memory reused at once
#endif
    TempDir dir;
    writeSet(dir, "short", 80, 4000);    // half a second each
    writeSet(dir, "long", 80, 48000);    // six seconds each
    mkdir(dir.at("out").c_str(), 0700);
    ASSERT_EQ(wveRun({"report", "--no-defaults", "-j", "2", "-o", "s.html", "short"}, dir.path).code, 0);
    const long small = childrenPeakKb();
    ASSERT_EQ(wveRun({"report", "--no-defaults", "-j", "2", "-o", "l.html", "long"}, dir.path).code, 0);
    const long large = childrenPeakKb();
    // Two files in flight take about 1 MB; holding the page (5.1 MB) and
    // the sound (3.8 MB) took 13 more.
    EXPECT_LT(large - small, 5 * 1024) << small << " KB for 0.32 MB of sound, " << large << " KB for 3.84 MB";
    EXPECT_GT(sndpack::slurp(dir.at("l.html")).size(), 5120000u);
}

// While the files are measured the page is a scratch file beside it and
// the spool a file of no name in the same directory (in TMPDIR for
// standard output); a signal ends the run and leaves neither, and the
// older page as it was.
TEST(ReportScale, ScratchAndSpoolAreBesideThePageAndGoOnASignal)
{
    TempDir dir, tmp;
    writeSet(dir, "set", 3, 8000);
    mkdir(dir.at("out").c_str(), 0700);
    dir.put("out/report.html", "old");
    ASSERT_EQ(mkfifo(dir.at("set/wait.wav").c_str(), 0600), 0);
    int hold = open(dir.at("set/wait.wav").c_str(), O_RDWR);   // the run's read waits
    ASSERT_GE(hold, 0);
    setenv("TMPDIR", tmp.path.c_str(), 1);
    for (const char *out : {"out/", "-"}) {
        SCOPED_TRACE(out);
        const std::string where = std::string(out) == "-" ? tmp.path : dir.at("out");
        Child c([&] {
            int null = open("/dev/null", O_WRONLY);
            dup2(null, 1);
            execIn(dir.path, wveProgram(), {"report", "-j", "2", "-o", out, "set/P00000.WVE", "set/wait.wav",
                                            "set/P00001.WVE", "set/P00002.WVE"},
                   "wve");
        });
        // The spool: a descriptor of the run on a removed file there (for
        // standard output, the page's scratch file is another).
        const size_t want = std::string(out) == "-" ? 2 : 1;
        size_t removed = 0;
        for (int i = 0; i < 500 && removed < want; i++, usleep(10000)) {
            const std::string fds = "/proc/" + std::to_string(c.pid()) + "/fd";
            removed = 0;
            for (auto &fd : listing(fds)) {
                char to[4096];
                const ssize_t n = readlink((fds + "/" + fd).c_str(), to, sizeof to - 1);
                const std::string t = n > 0 ? std::string(to, (size_t)n) : "";
                removed += t.rfind(where + "/", 0) == 0 && t.find('/', where.size() + 1) == std::string::npos &&
                           t.size() > 10 && t.compare(t.size() - 10, 10, " (deleted)") == 0;
            }
        }
        EXPECT_EQ(removed, want);
        if (std::string(out) != "-") {
            const std::vector<std::string> now = listing(where);
            ASSERT_EQ(now.size(), 2u);
            EXPECT_EQ(now[0], "report.html");
            EXPECT_EQ(now[1].rfind("report.html.wve-partial-", 0), 0u) << now[1];
        }
        kill(c.pid(), SIGTERM);
        EXPECT_EQ(c.wait().signal, SIGTERM);
        EXPECT_EQ(listing(dir.at("out")), std::vector<std::string>{"report.html"});
        EXPECT_EQ(dir.get("out/report.html"), "old");
        EXPECT_EQ(listing(tmp.path), std::vector<std::string>{});
    }
    close(hold);
}

}  // namespace
