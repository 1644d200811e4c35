// wve report: the page opened in headless chromium and looked at, sorted
// and played as a person would; the command line without a browser.
#include <sys/stat.h>

#include <algorithm>
#include <cstring>

#include "page_probe.h"
#include "wve_tool_run.h"

#ifdef WVE_PAGE
#include "core/alaw.h"
#include "report_page.h"
#endif

using namespace wvetest;
using pageprobe::Steps;

namespace {

void put(const std::string &path, const std::string &bytes)
{
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f << bytes;
}

std::string str(const Bytes &b) { return std::string(b.begin(), b.end()); }

// 16-bit 8000 Hz mono: lead seconds of silence, a 440 Hz tone of peak amp
// (of full scale; above 1 it is clipped) for tone seconds, then trail.
// With flat, 32-bit float instead, the tone flattened at +-flat of full
// scale (above 1, past what the A-law step represents, which it clips).
std::string toneWav(double lead, double tone, double trail, double amp, double flat = 0)
{
    Bytes d;
    const uint32_t a = (uint32_t)lrint(lead * 8000), t = (uint32_t)lrint(tone * 8000),
                   z = (uint32_t)lrint(trail * 8000);
    for (uint32_t i = 0; i < a + t + z; i++) {
        double v = i >= a && i < a + t ? amp * sin(2 * M_PI * 440 * (i - a) / 8000.0) : 0;
        if (flat) {
            const float f = (float)std::max(-flat, std::min(flat, v));
            uint32_t u;
            std::memcpy(&u, &f, 4);
            sndpack::put32(d, u);
            continue;
        }
        long s = lrint(v * 32767);
        s = s > 32767 ? 32767 : s < -32768 ? -32768 : s;
        sndpack::put16(d, (unsigned)s & 0xFFFF);
    }
    if (!flat)
        return str(wavFile(8000, 16, d));
    Bytes f = wavFile(8000, 32, d);
    f[20] = 3;   // IEEE float
    return str(f);
}

// The set most tests look at: a quiet and a loud .WVE made by convert, a
// WAV past full scale converted by report itself, and a .WVE cut short.
struct Set {
    TempDir dir;
    Set()
    {
        put(dir.at("quiet.wav"), toneWav(0.5, 1.0, 0.75, 0.1));
        put(dir.at("loud.wav"), toneWav(0.25, 1.5, 0.25, 0.7));
        put(dir.at("hot.wav"), toneWav(0.3, 0.8, 0.3, 1.6, 1.05));
        EXPECT_EQ(wveRun({"convert", "-q", "quiet.wav", "-o", "quiet.WVE"}, dir.path).code, 0);
        EXPECT_EQ(wveRun({"convert", "-q", "-r", "3", "-s", "16", "loud.wav", "-o", "loud.WVE"}, dir.path).code, 0);
        std::string cut = sndpack::slurp(dir.at("loud.WVE"));
        put(dir.at("cut.WVE"), cut.substr(0, cut.size() / 2));
    }
    std::string page() const { return dir.at("r.html"); }
};

const std::vector<std::string> kSetFiles = {"quiet.WVE", "loud.WVE", "hot.wav", "cut.WVE"};

std::string hex(const std::string &b)
{
    static const char d[] = "0123456789abcdef";
    std::string o;
    for (unsigned char c : b)
        o += d[c >> 4], o += d[c & 15];
    return o;
}

// The page gave no message, raised nothing and asked for nothing.
void expectQuiet(const pageprobe::Probe &p)
{
    EXPECT_EQ(p.code, 0) << p.error;
    for (auto &c : p.console)
        ADD_FAILURE() << "console: " << c;
    for (auto &n : p.requests)
        ADD_FAILURE() << "request: " << n;
}

// The rows' names, top to bottom, one a line.
const char kNames[] =
    "Array.from(document.querySelectorAll('tbody tr')).filter(function (r) { return r.offsetParent !== null; })"
    ".map(function (r) { return r.querySelector('td[data-key=file]').textContent; }).join('\\n')";

// Every attribute that names a resource names data:, blob: or #.
const char kOnlyInlineRefs[] = R"JS((function () {
  var bad = [], urlAttrs = /^(src|href|xlink:href|action|formaction|poster|background|cite|data|srcset|ping|manifest|codebase|longdesc)$/i;
  document.querySelectorAll("*").forEach(function (e) {
    Array.prototype.forEach.call(e.attributes, function (a) {
      if (urlAttrs.test(a.name) && !/^(data:|blob:|#)/.test(a.value)) bad.push(e.tagName + " " + a.name + "=" + a.value);
    });
  });
  return bad.join("\n");
})())JS";

// The record of every connection of audio nodes, made before the page's
// script runs.
const char kAudioHook[] = R"JS(window.wveLinks = [];
(function () {
  var connect = AudioNode.prototype.connect;
  AudioNode.prototype.connect = function (to) {
    var d = to instanceof AudioDestinationNode ? "out"
          : to instanceof BiquadFilterNode ? to.type + " " + to.frequency.value : to.constructor.name;
    window.wveLinks.push(this.constructor.name + " > " + d);
    return connect.apply(this, arguments);
  };
})();)JS";

// The limits the set is judged by: quiet.WVE is too quiet, hot.wav clips,
// cut.WVE is damaged, loud.WVE passes.
const std::vector<std::string> kLimits = {"--max-peak", "-1", "--min-level", "-20"};

std::vector<std::string> concat(std::vector<std::string> a, const std::vector<std::string> &b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Compares every row of the page with check's object of the file (ref,
// check --json's output): the name, every figure, the verdict with its
// problems. "" when they agree. ("wve", whether the file is one, is no
// figure: the header's columns show it.)
const char kSameAsCheck[] = R"JS((function (ref) {
  // Seconds to 0.01, levels to 0.1 dB, dc to 4 decimals, counts whole.
  var PLACES = {seconds: 2, lead_seconds: 2, trail_seconds: 2, activity: 2, dc: 4, clipped: 0, flat_peaks: 0,
    dropout_ms: 0, bytes: 0, repeats: 0, silence: 0};
  var rounded = function (k, v) {
    var p = k in PLACES ? PLACES[k] : 1, m = Math.round(Number(Math.abs(v) + "e" + p));
    var t = (v < 0 ? "-" : "") + Number(m + "e-" + p).toFixed(p);
    return /^-[0.]*$/.test(t) ? t.substring(1) : t;
  };
  var out = [], trs = document.querySelectorAll("tbody tr");
  if (trs.length !== ref.length) out.push(trs.length + " rows for " + ref.length + " files");
  ref.forEach(function (o, i) {
    var tr = document.querySelector('tr[data-row="' + i + '"]');
    if (!tr) return out.push(i + ": no row");
    var cell = function (k) { return tr.querySelector('td[data-key="' + k + '"]'); };
    if (cell("file").textContent !== o.file) out.push(i + ": file " + cell("file").textContent);
    Object.keys(o).forEach(function (k) {
      if (k === "file" || k === "pass" || k === "problems" || k === "wve" || (o[k] !== null && typeof o[k] === "object")) return;
      var td = cell(k), want = o[k] === null ? "\u2013" : typeof o[k] === "number" ? rounded(k, o[k]) : String(o[k]);
      if (!td) out.push(i + ": no " + k);
      else if (td.textContent !== want) out.push(i + ": " + k + " " + td.textContent + ", check " + want);
      else if (typeof o[k] === "number" && Number(td.title) !== o[k]) out.push(i + ": " + k + "'s title " + td.title);
    });
    var v = cell("verdict").textContent, want = o.pass ? "pass" : "FAIL: " + o.problems.join("; ");
    if (v !== want) out.push(i + ": verdict " + v + ", check " + want);
    if (tr.classList.contains("fail") === o.pass) out.push(i + ": the row's mark");
  });
  return out.join("\n");
}))JS";

// A line per row: its picture's columns and path segments, the top and
// bottom of the waveform, the shaded lead and trail and the clip marks in
// columns, the level line; then check's peak, lead, trail, level and
// seconds.
const char kPictures[] = R"JS((function (ref) {
  return ref.map(function (o, i) {
    var svg = document.querySelector('tr[data-row="' + i + '"] svg.wave'), env = svg.querySelector(".env");
    var box = env ? env.getBBox() : {y: 0, height: 0};
    var w = function (sel) { var e = svg.querySelector(sel); return e ? e.getAttribute("width") : 0; };
    var level = svg.querySelector(".level");
    var clips = 0;
    svg.querySelectorAll(".clip").forEach(function (c) { clips += Number(c.getAttribute("width")); });
    var num = function (v) { return v === null || v === undefined ? "nan" : v; };
    return [svg.getAttribute("data-columns"), env ? env.getAttribute("d").split("M").length - 1 : 0,
            -box.y, -(box.y + box.height), w(".lead"), w(".trail"), clips,
            level ? Math.abs(level.getAttribute("y1")) : "nan",
            num(o.peak_db), num(o.lead_seconds), num(o.trail_seconds), num(o.active_level_db),
            num(o.seconds)].join(" ");
  }).join("\n");
}))JS";

// The summary's text, then what its two playing times disagree with in
// check's figures: the sound alone, and with each header's repeats and
// silence (1/32 s) as info's total time counts them; in h:mm:ss, the
// exact seconds in the title.
const char kPlayingTimes[] = R"JS((function (ref) {
  var once = 0, played = 0, out = [];
  ref.forEach(function (o) {
    if (typeof o.seconds !== "number") return;
    var n = Math.round(o.seconds * 8000);
    once += n;
    played += o.repeats === null ? n : (n + 250 * o.silence) * o.repeats;
  });
  var hms = function (n) {
    var s = Math.round(n / 8000), two = function (v) { return (v < 10 ? "0" : "") + v; };
    return Math.floor(s / 3600) + ":" + two(Math.floor(s / 60) % 60) + ":" + two(s % 60);
  };
  [["wve-once", once], ["wve-played", played]].forEach(function (w) {
    var e = document.getElementById(w[0]);
    if (e.textContent !== hms(w[1])) out.push(w[0] + " " + e.textContent + ", not " + hms(w[1]));
    if (Math.round(parseFloat(e.title) * 8000) !== w[1] || !/ s$/.test(e.title)) out.push(w[0] + "'s title " + e.title);
  });
  return document.getElementById("summary").textContent + "\n" + out.join("\n");
}))JS";

// The keys of the cells marked failing, row by row.
const char kMarked[] =
    "Array.from(document.querySelectorAll('tbody tr')).map(function (tr) {"
    " return Array.from(tr.querySelectorAll('td.bad')).map(function (td) { return td.dataset.key; }).join(','); })"
    ".join('\\n')";

TEST(Report, RowsFiguresAndPicturesAreThoseOfCheck)
{
    NEED_BROWSER();
    Set s;
    Result check = wveRun(concat(concat({"check", "--json"}, kLimits), kSetFiles), s.dir.path);
    ASSERT_EQ(check.code, 2) << check.err;
    Result r = wveRun(concat(concat({"report", "-o", "r.html"}, kLimits), kSetFiles), s.dir.path);
    ASSERT_EQ(r.code, 2) << r.err;
    const std::string shot = std::string(KELP_BUILD_DIR) + "/tests/wve_report_page.png";
    auto p = pageprobe::probe(s.page(), Steps()
                                            .ready()
                                            .eval(std::string(kSameAsCheck) + "(" + check.out + ")")
                                            .eval(std::string(kPictures) + "(" + check.out + ")")
                                            .eval(kMarked)
                                            .eval(std::string(kPlayingTimes) + "(" + check.out + ")")
                                            .eval(kOnlyInlineRefs)
                                            .screenshot(shot));
    expectQuiet(p);
    ASSERT_EQ(p.results.size(), 5u);
    EXPECT_EQ(p.results[0], "");

    std::istringstream lines(p.results[1]);
    std::string line;
    for (size_t i = 0; i < 4 && std::getline(lines, line); i++) {
        double cols, segs, top, bottom, lead, trail, clips, levelY, peakDb, leadS, trailS, levelDb, secs;
        ASSERT_EQ(sscanf(line.c_str(), "%lf %lf %lf %lf %lf %lf %lf %lf %lf %lf %lf %lf %lf", &cols, &segs, &top,
                         &bottom, &lead, &trail, &clips, &levelY, &peakDb, &leadS, &trailS, &levelDb, &secs),
                  13)
            << line;
        const double samples = secs * 8000;
        SCOPED_TRACE(kSetFiles[i] + ": " + line);
        EXPECT_EQ(cols, std::min(1000.0, samples));
        EXPECT_EQ(segs, cols);
        if (!std::isnan(peakDb)) {
            // A .WVE's peak is a decoded value, drawn exactly; hot.wav's is
            // measured before the A-law step.
            const double drawn = 20 * log10(std::max(top, -bottom) / 32768);
            EXPECT_NEAR(drawn, peakDb, kSetFiles[i] == "hot.wav" ? 0.6 : 0.05);
        }
        if (!std::isnan(leadS)) {
            EXPECT_NEAR(lead, leadS * 8000 / samples * cols, 1.0);
            EXPECT_NEAR(trail, trailS * 8000 / samples * cols, 1.0);
        }
        if (!std::isnan(levelDb)) {
            EXPECT_NEAR(20 * log10(levelY / 32768), levelDb, 0.01);
        }
        if (kSetFiles[i] == "hot.wav") {
            EXPECT_GT(clips, 0.5 * cols);   // a tone clipped throughout
        } else {
            EXPECT_EQ(clips, 0);
        }
    }
    // hot.wav breaks max-clipped's default too; cut.WVE, cut short in the
    // middle of its tone and played with repeats, clicks at its seam.
    EXPECT_EQ(p.results[2], "active_level_db\n\npeak_db,true_peak_db,clipped\nseam");
    EXPECT_EQ(p.results[3], "4 files, 1 passing, 3 failing; playing time 0:00:07 the sound alone, "
                            "0:00:16 as played, with the repeats and the silence\n");
    EXPECT_EQ(p.results[4], "");
    EXPECT_EQ(sndpack::slurp(shot).substr(0, 4), "\x89PNG");
}

// Each column sorts the rows, by its figures and with the rows without
// one last, up and then down; the failing-only view shows check's failing
// rows alone.
const char kSortEveryColumn[] = R"JS((function (ref) {
  var out = [];
  var names = function () {
    return Array.from(document.querySelectorAll("tbody tr")).map(function (r) {
      return r.querySelector("td[data-key=file]").textContent; }).join("|");
  };
  var keys = Object.keys(ref[0]).filter(function (k) {
    return k !== "problems" && k !== "pass" && k !== "wve" && (ref[0][k] === null || typeof ref[0][k] !== "object"); });
  keys.forEach(function (k) {
    [1, -1].forEach(function (dir) {
      var order = ref.map(function (o, i) { return i; }).sort(function (i, j) {
        var a = ref[i][k], b = ref[j][k];
        if (a === null || b === null) return a === b ? i - j : a === null ? 1 : -1;
        return a < b ? -dir : a > b ? dir : i - j;
      }).map(function (i) { return ref[i].file; }).join("|");
      document.querySelector('th[data-key="' + k + '"]').click();
      if (names() !== order) out.push(k + (dir > 0 ? " up: " : " down: ") + names() + ", not " + order);
    });
  });
  return out.join("\n");
}))JS";

TEST(Report, SortsByAnyColumnAndShowsTheFailingOnly)
{
    NEED_BROWSER();
    Set s;
    Result check = wveRun(concat(concat({"check", "--json"}, kLimits), kSetFiles), s.dir.path);
    ASSERT_EQ(wveRun(concat(concat({"report", "-o", "r.html"}, kLimits), kSetFiles), s.dir.path).code, 2);
    auto p = pageprobe::probe(s.page(), Steps()
                                            .ready()
                                            .eval(std::string(kSortEveryColumn) + "(" + check.out + ")")
                                            .click("th[data-key=file]")
                                            .click("#wve-failing")
                                            .eval(kNames)
                                            .click("#wve-failing")
                                            .eval(kNames));
    expectQuiet(p);
    ASSERT_EQ(p.results.size(), 3u);
    EXPECT_EQ(p.results[0], "");
    EXPECT_EQ(p.results[1], "cut.WVE\nhot.wav\nquiet.WVE");
    EXPECT_EQ(p.results[2], "cut.WVE\nhot.wav\nloud.WVE\nquiet.WVE");
}

TEST(Report, PlayDecodesAsDecodeDoesAndThePhoneSwitchAddsTheBand)
{
    NEED_BROWSER();
    Set s;
    ASSERT_EQ(wveRun({"report", "--no-defaults", "-o", "r.html", "loud.WVE", "hot.wav"}, s.dir.path).code, 0);
    ASSERT_EQ(wveRun({"decode", "-q", "loud.WVE", "-o", "loud-back.wav"}, s.dir.path).code, 0);
    ASSERT_EQ(wveRun({"convert", "-q", "hot.wav", "-o", "hot.WVE"}, s.dir.path).code, 0);
    ASSERT_EQ(wveRun({"decode", "-q", "hot.WVE", "-o", "hot-back.wav"}, s.dir.path).code, 0);
    const std::string decodedHex =
        "(function (i) { return Array.from(new Uint8Array(window.wveDecoded[i].buffer))"
        ".map(function (b) { return (b < 16 ? '0' : '') + b.toString(16); }).join(''); })";
    auto p = pageprobe::probe(
        s.page(), Steps()
                      .hook(kAudioHook)
                      .ready()
                      .eval("String(Object.keys(window.wveDecoded).length)")   // nothing decoded before play
                      .click("tr[data-row='0'] button.play")
                      .wait("window.wveDecoded[0]")
                      .eval(decodedHex + "(0)")
                      .eval("document.querySelector(\"tr[data-row='0'] button.play\").getAttribute('aria-label')")
                      .eval("window.wveLinks.join('\\n')")
                      .click("tr[data-row='0'] button.play")   // stops it
                      .eval("document.querySelector(\"tr[data-row='0'] button.play\").getAttribute('aria-label')")
                      .click("#wve-phone")
                      .eval("window.wveLinks = []; ''")
                      .click("tr[data-row='1'] button.play")
                      .wait("window.wveDecoded[1]")
                      .eval(decodedHex + "(1)")
                      .eval("window.wveLinks.join('\\n')"));
    expectQuiet(p);
    ASSERT_EQ(p.results.size(), 8u);
    EXPECT_EQ(p.results[0], "0");
    const std::string loud = sndpack::slurp(s.dir.at("loud-back.wav")), hot = sndpack::slurp(s.dir.at("hot-back.wav"));
    ASSERT_GT(loud.size(), 44u);
    EXPECT_TRUE(p.results[1] == hex(loud.substr(44))) << differ(p.results[1], hex(loud.substr(44)));
    EXPECT_EQ(p.results[2], "stop");
    EXPECT_EQ(p.results[3], "AudioBufferSourceNode > out");
    EXPECT_EQ(p.results[4], "play");
    EXPECT_TRUE(p.results[6] == hex(hot.substr(44))) << differ(p.results[6], hex(hot.substr(44)));
    EXPECT_EQ(p.results[7], "AudioBufferSourceNode > highpass 300\n"
                            "BiquadFilterNode > highpass 300\n"
                            "BiquadFilterNode > lowpass 3400\n"
                            "BiquadFilterNode > lowpass 3400\n"
                            "BiquadFilterNode > out");
}

// Names that are markup, quotes, blanks, other scripts and bytes that are
// not UTF-8 show as they are (those bytes as U+FFFD, as info --json gives
// them) and add nothing to the page.
TEST(Report, OddNamesShowAsTheyAreAndInjectNothing)
{
    NEED_BROWSER();
    TempDir dir;
    const std::string wve = [&] {
        put(dir.at("t.wav"), toneWav(0.1, 0.3, 0.1, 0.5));
        EXPECT_EQ(wveRun({"convert", "-q", "t.wav", "-o", "t.WVE"}, dir.path).code, 0);
        return sndpack::slurp(dir.at("t.WVE"));
    }();
    const struct {
        std::string name, shown;
    } names[] = {
        {"two  blanks .WVE", "two  blanks .WVE"},
        {"tab\tand\rreturn\\.WVE", "tab\tand\rreturn\\.WVE"},   // a CR in HTML's text would become a line feed
        {"\xc3\xa9t\xc3\xa9 \xe2\x98\x8e.WVE", "\xc3\xa9t\xc3\xa9 \xe2\x98\x8e.WVE"},
        {"bad\xff\xc3(.WVE", "bad\xef\xbf\xbd\xef\xbf\xbd(.WVE"},
        {"<b onmouseover=alert(1)>&amp;\"'.WVE", "<b onmouseover=alert(1)>&amp;\"'.WVE"},
        {"x</script><img src=x onerror=window.pwned=1><script>window.pwned=2</script>.WVE",
         "x</script><img src=x onerror=window.pwned=1><script>window.pwned=2</script>.WVE"},
        {"y</script <img src=x onerror=window.pwned=3>.WVE", "y</script <img src=x onerror=window.pwned=3>.WVE"},
    };
    std::vector<std::string> args = {"report", "-o", "r.html"};
    std::string shown;
    for (auto &n : names) {
        for (size_t k = n.name.find('/'); k != std::string::npos; k = n.name.find('/', k + 1))
            mkdir(dir.at(n.name.substr(0, k)).c_str(), 0700);   // a name with a slash is a path
        put(dir.at(n.name), wve);
        args.push_back(n.name);
        shown += (shown.empty() ? "" : "\n") + n.shown;
    }
    ASSERT_EQ(wveRun(args, dir.path).code, 0);
    auto p = pageprobe::probe(dir.at("r.html"),
                              Steps()
                                  .ready()
                                  .eval(kNames)
                                  .eval("String(document.querySelectorAll('img, b, script:not([type])').length)"
                                        " + ' ' + String(window.pwned)")
                                  .eval(kOnlyInlineRefs));
    expectQuiet(p);
    ASSERT_EQ(p.results.size(), 3u);
    EXPECT_EQ(p.results[0], shown);
    EXPECT_EQ(p.results[1], "1 undefined");   // the page's own script alone
    EXPECT_EQ(p.results[2], "");
}

TEST(Report, EmptySetMakesAPageThatSaysSo)
{
    NEED_BROWSER();
    TempDir dir;
    ASSERT_EQ(mkdir(dir.at("none").c_str(), 0700), 0);
    put(dir.at("none/notes.txt"), "not a sound");
    Result r = wveRun({"report", "none"}, dir.path);
    EXPECT_EQ(r.code, 0) << r.err;
    auto p = pageprobe::probe(dir.at("report.html"),
                              Steps()
                                  .ready()
                                  .eval("document.getElementById('summary').textContent")
                                  .eval("document.getElementById('empty').offsetParent !== null ? "
                                        "document.getElementById('empty').textContent : ''")
                                  .eval("String(document.querySelectorAll('tbody tr').length)"));
    expectQuiet(p);
    ASSERT_EQ(p.results.size(), 3u);
    EXPECT_EQ(p.results[0], "0 files, 0 passing, 0 failing; playing time 0:00:00 the sound alone, 0:00:00 as "
                            "played, with the repeats and the silence");
    EXPECT_NE(p.results[1].find("empty"), std::string::npos) << p.results[1];
    EXPECT_EQ(p.results[2], "0");
}

// The set with two long names, and limits that every row breaks several
// of, each problem a long reason; dc, a figure folded by default, fails
// for one row and so stays in view.
const std::vector<std::string> kLongNames = {
    "a_prompt_name_of_many_parts_without_a_single_blank_in_it_to_break_it_at_0123456789_0123456789_0123456789.WVE",
    "another prompt whose name is a whole sentence long, as a careless recording session names its takes.wav"};
const std::vector<std::string> kManyLimits = {"--max-peak",  "-20",  "--min-level",    "-5",  "--max-lead", "0.01",
                                              "--max-trail", "0.01", "--max-seconds",  "1",   "--max-dc",   "0.0002",
                                              "--max-name-length", "12"};

// The page's width against the window's, and whatever of the verdicts
// and the failing cells is out of view, cut off or hidden.
const char kFits[] = R"JS((function () {
  var out = [], w = window.innerWidth, sw = document.scrollingElement.scrollWidth;
  if (sw > w) out.push("scrollWidth " + sw + " > " + w);
  document.querySelectorAll("tbody td.verdict, tbody td.bad").forEach(function (td) {
    var r = td.getBoundingClientRect(), k = td.parentNode.dataset.row + " " + td.dataset.key;
    if (td.offsetParent === null || r.width === 0) out.push(k + " hidden");
    else if (r.right > w + 0.5) out.push(k + " ends at " + r.right);
    else if (td.scrollWidth > td.clientWidth) out.push(k + " overflows");
  });
  var v = document.querySelector("tr[data-row='0'] td.verdict");
  if (v.getBoundingClientRect().height < 30) out.push("the reasons on one line");
  return out.join("\n");
})())JS";

TEST(Report, FitsTheWindowWithLongNamesAndReasons)
{
    NEED_BROWSER();
    Set s;
    put(s.dir.at(kLongNames[0]), sndpack::slurp(s.dir.at("loud.WVE")));
    put(s.dir.at(kLongNames[1]), sndpack::slurp(s.dir.at("hot.wav")));
    Result r = wveRun(concat(concat({"report", "-o", "r.html"}, kManyLimits), concat(kSetFiles, kLongNames)),
                      s.dir.path);
    ASSERT_EQ(r.code, 2) << r.err;
    auto p = pageprobe::probe(s.page(), Steps()
                                            .size(1280, 900)
                                            .ready()
                                            .eval(kFits)
                                            .eval("document.querySelector('th[data-key=dc]').offsetParent !== null"
                                                  " && document.querySelector('th[data-key=rumble_db]')"
                                                  ".offsetParent === null")
                                            .size(800, 900)
                                            .eval(kFits)
                                            .click("#wve-all")
                                            .eval("document.querySelector('th[data-key=rumble_db]').offsetParent"
                                                  " !== null"));
    expectQuiet(p);
    ASSERT_EQ(p.results.size(), 4u);
    EXPECT_EQ(p.results[0], "");
    EXPECT_EQ(p.results[1], "true");   // dc fails, so it shows; rumble is folded
    EXPECT_EQ(p.results[2], "");
    EXPECT_EQ(p.results[3], "true");   // every figure at the toggle
}

// What of the page is out of view, of what must be seen: every row, every
// figure and verdict, the summary, the set's line, the line on the
// script; then the pictures in view, and whether the controls are hidden.
const char kAllInView[] = R"JS((function () {
  var out = [];
  document.querySelectorAll("tbody tr, tbody td:not([data-key=picture]), #summary, #wve-set, .script-note")
    .forEach(function (e) {
      if (e.offsetParent === null || e.getBoundingClientRect().width === 0)
        out.push((e.id || e.className || e.dataset.key) + " " + (e.parentNode.dataset ? e.parentNode.dataset.row : ""));
    });
  return [out.join("\n"), Array.from(document.querySelectorAll("svg")).filter(function (g) {
      return g.getBoundingClientRect().width > 0; }).length,
    document.querySelector(".controls").offsetParent === null].join("|");
}))JS";

TEST(Report, ReadsWithoutItsScript)
{
    NEED_BROWSER();
    Set s;
    Result check = wveRun(concat(concat({"check", "--json"}, kLimits), kSetFiles), s.dir.path);
    ASSERT_EQ(wveRun(concat(concat({"report", "-o", "r.html"}, kLimits), kSetFiles), s.dir.path).code, 2);
    auto p = pageprobe::probe(s.page(), Steps()
                                            .noScript()
                                            .open()
                                            .eval("String(document.body.dataset.ready)")
                                            .eval(std::string(kSameAsCheck) + "(" + check.out + ")")
                                            .eval(std::string(kAllInView) + "()")
                                            .eval(std::string(kPlayingTimes) + "(" + check.out + ")")
                                            .eval(kMarked));
    expectQuiet(p);
    ASSERT_EQ(p.results.size(), 5u);
    EXPECT_EQ(p.results[0], "undefined");   // the page's script did not run
    EXPECT_EQ(p.results[1], "");
    EXPECT_EQ(p.results[2], "|0|true");     // no picture; the controls, which need the script, hidden
    EXPECT_EQ(p.results[3].substr(p.results[3].find('\n')), "\n");
    EXPECT_EQ(p.results[4], "active_level_db\n\npeak_db,true_peak_db,clipped\nseam");

    // Printed, with the script: every figure again, none of the controls
    // nor the pictures.
    p = pageprobe::probe(s.page(), Steps()
                                       .ready()
                                       .eval("document.querySelector('th[data-key=rumble_db]').offsetParent === null")
                                       .media("print")
                                       .eval(std::string(kAllInView) + "()"));
    expectQuiet(p);
    ASSERT_EQ(p.results.size(), 2u);
    EXPECT_EQ(p.results[0], "true");   // folded on the screen
    EXPECT_EQ(p.results[1], "|0|true");
}

// The position of the mark in columns against the audio clock's, while
// row 0 plays: seconds since the prompt's start, the mark's x, the x the
// clock gives.
const char kMark[] = R"JS((function () {
  var p = window.wvePlaying, m = document.querySelector("tr[data-row='0'] svg.wave .pos");
  if (!p || !m) return "not playing";
  var t = window.wveAudio.currentTime - p.start;
  return [t.toFixed(3), Number(m.getAttribute("x1")).toFixed(1),
          ((t * 8000 % p.period) / p.samples * p.columns).toFixed(1)].join(" ");
})())JS";

TEST(Report, PositionMarkFollowsPlaybackAndAClickSeeks)
{
    NEED_BROWSER();
    Set s;
    ASSERT_EQ(wveRun({"report", "--no-defaults", "-o", "r.html", "loud.WVE"}, s.dir.path).code, 0);
    auto p = pageprobe::probe(
        s.page(), Steps()
                      .ready()
                      .click("tr[data-row='0'] button.play")
                      .wait("window.wvePlaying && window.wveAudio.currentTime - window.wvePlaying.start > 0.3")
                      .eval(kMark)
                      .wait("window.wveAudio.currentTime - window.wvePlaying.start > 0.9")
                      .eval(kMark)
                      .click("tr[data-row='0'] svg.wave")   // at its middle
                      .eval("(window.wveAudio.currentTime - window.wvePlaying.start).toFixed(3)")
                      .click("tr[data-row='0'] button.play")
                      .eval("String(window.wvePlaying) + ' ' + document.querySelectorAll('svg .pos').length"));
    expectQuiet(p);
    ASSERT_EQ(p.results.size(), 4u);
    double t[2], x[2], want[2];
    for (int i = 0; i < 2; i++) {
        ASSERT_EQ(sscanf(p.results[i].c_str(), "%lf %lf %lf", &t[i], &x[i], &want[i]), 3) << p.results[i];
        // The mark is moved at each frame: it lags the clock by a frame or
        // a few, under 0.1 s, 49 columns of this 2.048 s prompt's 1000.
        EXPECT_NEAR(x[i], want[i], 49) << p.results[i];
    }
    EXPECT_GT(t[1], t[0] + 0.5);
    EXPECT_GT(x[1], x[0] + 200);
    const double seek = std::stod(p.results[2]);
    EXPECT_GE(seek, 1.0);   // half of 2.048 s
    EXPECT_LT(seek, 1.3);
    EXPECT_EQ(p.results[3], "null 0");
}

// The buffers made for playing, recorded before the page's script runs.
const char kBufferHook[] = R"JS(window.wveBuffers = [];
(function () {
  var make = BaseAudioContext.prototype.createBuffer;
  BaseAudioContext.prototype.createBuffer = function () {
    var b = make.apply(this, arguments);
    window.wveBuffers.push(b);
    return b;
  };
})();)JS";

// The last buffer against row i's decoded prompt played repeats times,
// each followed by gap samples of silence: its length and rate, and the
// first sample that differs ("" for none).
const char kAsPlayed[] = R"JS((function (i, repeats, gap) {
  var b = window.wveBuffers[window.wveBuffers.length - 1], f = b.getChannelData(0), s = window.wveDecoded[i];
  var period = s.length + gap, bad = "";
  for (var k = 0; k < f.length && !bad; k++) {
    var at = k % period, want = at < s.length ? s[at] / 32768 : 0;
    if (Math.abs(f[k] - want) > 1e-6) bad = "sample " + k + ": " + f[k] + ", not " + want;
  }
  return [b.length, b.sampleRate, s.length, bad].join(" ");
}))JS";

TEST(Report, PlaysAsPlayedWithTheRepeatsAndTheirSilence)
{
    NEED_BROWSER();
    Set s;
    // loud.WVE: 3 repeats, 16/32 s of silence after each; hot.wav: none.
    ASSERT_EQ(wveRun({"report", "--no-defaults", "-o", "r.html", "loud.WVE", "hot.wav"}, s.dir.path).code, 0);
    auto p = pageprobe::probe(s.page(), Steps()
                                            .hook(kBufferHook)
                                            .ready()
                                            .click("tr[data-row='0'] button.play")
                                            .wait("window.wveBuffers.length === 1")
                                            .eval(std::string(kAsPlayed) + "(0, 1, 0)")
                                            .click("#wve-asplayed")
                                            .click("tr[data-row='0'] button.play")   // stops it
                                            .click("tr[data-row='0'] button.play")
                                            .wait("window.wveBuffers.length === 2")
                                            .eval(std::string(kAsPlayed) + "(0, 3, 16 * 250)")
                                            .click("tr[data-row='1'] button.play")
                                            .wait("window.wveBuffers.length === 3")
                                            .eval(std::string(kAsPlayed) + "(1, 1, 0)"));
    expectQuiet(p);
    ASSERT_EQ(p.results.size(), 3u);
    EXPECT_EQ(p.results[0], "16384 8000 16384 ");
    EXPECT_EQ(p.results[1], std::to_string(3 * (16384 + 4000)) + " 8000 16384 ");
    EXPECT_EQ(p.results[2], "11264 8000 11264 ");   // the A-law bytes convert makes, the fill in
}

// The rows' names as the page's data holds them, without a browser.
std::vector<std::string> pageNames(const std::string &page)
{
    std::vector<std::string> v;
    for (size_t at = 0; (at = page.find("{\"name\":\"", at)) != std::string::npos;) {
        at += 9;
        v.push_back(page.substr(at, page.find('"', at) - at));
    }
    return v;
}

TEST(Report, CommandLine)
{
    TempDir dir;
    put(dir.at("t.wav"), toneWav(0.1, 0.3, 0.1, 0.5));
    ASSERT_EQ(wveRun({"convert", "-q", "t.wav", "-o", "a.WVE"}, dir.path).code, 0);
    ASSERT_EQ(mkdir(dir.at("d").c_str(), 0700), 0);
    ASSERT_EQ(mkdir(dir.at("d/sub").c_str(), 0700), 0);
    const std::string wve = sndpack::slurp(dir.at("a.WVE"));
    put(dir.at("d/b.wve"), wve);
    put(dir.at("d/a.wav"), sndpack::slurp(dir.at("t.wav")));
    put(dir.at("d/notes.txt"), "not a sound");
    put(dir.at("d/sub/c.WVE"), wve);
    put(dir.at("cut.WVE"), wve.substr(0, 100));

    // A directory: its sound files in name order; -R: and those beneath.
    Result r = wveRun({"report", "d"}, dir.path);
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(pageNames(sndpack::slurp(dir.at("report.html"))), (std::vector<std::string>{"d/a.wav", "d/b.wve"}));
    r = wveRun({"report", "-R", "d/", "a.WVE", "-o", "all.html"}, dir.path);
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(pageNames(sndpack::slurp(dir.at("all.html"))),
              (std::vector<std::string>{"d/a.wav", "d/b.wve", "d/sub/c.WVE", "a.WVE"}));

    // A damaged or missing file: exit 2, the page made with its problem.
    r = wveRun({"report", "a.WVE", "cut.WVE", "gone.WVE", "-o", "bad.html"}, dir.path);
    EXPECT_EQ(r.code, 2);
    const std::string bad = sndpack::slurp(dir.at("bad.html"));
    EXPECT_NE(bad.find("truncated: 68 sample bytes"), std::string::npos);
    EXPECT_NE(bad.find("No such file or directory"), std::string::npos);

    // No page where it cannot be put, and never a half one.
    r = wveRun({"report", "a.WVE", "-o", "missing/r.html"}, dir.path);
    EXPECT_EQ(r.code, 2);
    EXPECT_NE(r.err.find("wve: missing/r.html: "), std::string::npos) << r.err;
    EXPECT_FALSE(dir.exists("missing"));
    r = wveRun({"report", "a.WVE", "-o", "a.WVE"}, dir.path);
    EXPECT_EQ(r.code, 2);
    EXPECT_EQ(sndpack::slurp(dir.at("a.WVE")), wve);

    for (auto args : std::vector<std::vector<std::string>>{{"report"}, {"report", "--bogus", "a.WVE"},
                                                           {"report", "a.WVE", "-o"}, {"report", "-o", "", "a.WVE"}}) {
        r = wveRun(args, dir.path);
        EXPECT_EQ(r.code, 1) << args.back();
        EXPECT_NE(r.err.find("Try 'wve report --help'"), std::string::npos) << r.err;
    }
    r = wveRun({"report", "--help"}, dir.path);
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.out.rfind("Usage: wve report", 0), 0u);

    // Nothing but the pages was left behind.
    for (auto f : {"report.html", "all.html", "bad.html"})
        EXPECT_TRUE(dir.exists(f)) << f;
    EXPECT_EQ(shell("ls | grep -q partial", dir.path), 1);
}

// The page is written as every output: through a link to its target,
// keeping a replaced page's permissions; -o DIR puts report.html there.
TEST(Report, WrittenAsEveryOutput)
{
    TempDir dir;
    put(dir.at("t.wav"), toneWav(0.1, 0.3, 0.1, 0.5));
    ASSERT_EQ(mkdir(dir.at("pages").c_str(), 0755), 0);
    put(dir.at("pages/p.html"), "old");
    ASSERT_EQ(chmod(dir.at("pages/p.html").c_str(), 0640), 0);
    ASSERT_EQ(symlink("pages/p.html", dir.at("link.html").c_str()), 0);
    Result r = wveRun({"report", "t.wav", "-o", "link.html"}, dir.path);
    ASSERT_EQ(r.code, 0) << r.err;
    struct stat st;
    ASSERT_EQ(lstat(dir.at("link.html").c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    ASSERT_EQ(stat(dir.at("pages/p.html").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    const std::string page = sndpack::slurp(dir.at("pages/p.html"));
    EXPECT_EQ(pageNames(page), std::vector<std::string>{"t.wav"});
    for (const char *o : {"pages", "pages/"}) {
        r = wveRun({"report", "t.wav", "-o", o}, dir.path);
        EXPECT_EQ(r.code, 0) << o << r.err;
        EXPECT_EQ(sndpack::slurp(dir.at("pages/report.html")), page) << o;
    }
    r = wveRun({"report", "t.wav", "-o", "none/"}, dir.path);
    EXPECT_EQ(r.code, 1);
    EXPECT_FALSE(dir.exists("none"));
    EXPECT_FALSE(dir.exists("report.html"));
}

// The page's style and script are the files report/page.css (its lines
// joined) and report/page.js, byte for byte, the script the page's last.
TEST(Report, PageCarriesTheStyleAndScriptFiles)
{
    TempDir dir;
    put(dir.at("t.wav"), toneWav(0.1, 0.3, 0.1, 0.5));
    ASSERT_EQ(wveRun({"report", "t.wav", "-o", "p.html"}, dir.path).code, 0);
    const std::string page = sndpack::slurp(dir.at("p.html"));
    const std::string script = sndpack::slurp(KELP_SOURCE_DIR "/wve/tool/report/page.js");
    std::string style = sndpack::slurp(KELP_SOURCE_DIR "/wve/tool/report/page.css");
    ASSERT_GT(script.size(), 1000u);
    ASSERT_GT(style.size(), 100u);
    style.erase(std::remove(style.begin(), style.end(), '\n'), style.end());

    const std::string tail = "\n<script>" + script + "</script>\n</body>\n</html>\n";
    ASSERT_GE(page.size(), tail.size());
    EXPECT_EQ(page.compare(page.size() - tail.size(), tail.size(), tail), 0);
    EXPECT_EQ(page.find("<script>"), page.size() - tail.size() + 1);
    EXPECT_NE(page.find("<style>" + style + "</style>\n</head>"), std::string::npos);
}

#ifdef WVE_PAGE
// A page made in this process, opened, each of exprs evaluated.
pageprobe::Probe openRows(const std::vector<wvetool::PageRow> &rows, Steps steps)
{
    TempDir dir("wvepage");
    dir.put("p.html", wvetool::reportPage(rows));
    pageprobe::Probe p = pageprobe::probe(dir.at("p.html"), steps);
    expectQuiet(p);
    return p;
}

wvetool::PageRow madeRow(const std::string &check, bool pass)
{
    wvetool::PageRow r;
    r.check = check;
    const size_t at = check.find("\"file\":\"") + 8;
    r.file = check.substr(at, check.find('"', at) - at);
    r.pass = pass;
    if (!pass)
        r.problems.push_back(check.find("\"missing\":true") != std::string::npos ? "missing from the folder"
                                                                                  : "a problem");
    return r;
}

// A manifest's rows: the text under the name with the kind and the
// language, a row missing from the folder listed at the top and shown
// as its own failing row without figures, a file no row names marked.
TEST(ReportPage, ManifestTextKindAndMissingRows)
{
    NEED_BROWSER();
    const std::vector<wvetool::PageRow> rows = {
        madeRow(R"({"file":"p/hello.WVE","text":"Hello <and> welcome.","kind":"greeting","lang":"en",)"
                R"("seconds":1.500,"active_level_db":-20.50,"syllables_per_second":4.567,)"
                R"("rate_note":"rate not checked: a note","pass":true,"problems":[]})", true),
        madeRow(R"({"file":"p/bye.WVE","pass":false,"problems":["missing from the folder"],"missing":true,)"
                R"("text":"Goodbye & thanks.","kind":"closing"})", false),
        madeRow(R"({"file":"p/stray.WVE","seconds":1.000,"active_level_db":-21.00,"extra":true,)"
                R"("pass":true,"problems":[]})", true),
    };
    auto p = openRows(rows, Steps().ready()
                                .eval("Array.from(document.querySelectorAll('tbody td[data-key=file]'))"
                                      ".map(function (td) { return Array.from(td.childNodes).map(function (n) {"
                                      " return n.textContent; }).join('|'); }).join('\\n')")
                                .eval("document.getElementById('wve-missing').textContent")
                                .eval("Array.from(document.querySelectorAll('tr[data-row=\"1\"] td'))"
                                      ".map(function (td) { return td.textContent; }).join('|')")
                                .eval("document.getElementById('summary').textContent"));
    ASSERT_EQ(p.results.size(), 4u);
    EXPECT_EQ(p.results[0], "p/hello.WVE|Hello <and> welcome.|greeting, en|rate not checked: a note\n"
                            "p/bye.WVE|Goodbye & thanks.|closing; missing\n"
                            "p/stray.WVE|in no row of the manifest");
    EXPECT_EQ(p.results[1], "1 file is missing:\n\np/bye.WVE \u2013 Goodbye & thanks.\n");
    EXPECT_EQ(p.results[2], "p/bye.WVEGoodbye & thanks.closing; missing||\u2013|\u2013|\u2013|FAIL: missing from the folder");
    // The speaking rate is a column of its own, rounded as a figure.
    EXPECT_NE(wvetool::reportPage(rows).find("title=\"4.567\">4.57<"), std::string::npos);
    // The missing row has no sound: it counts in the files, not in the
    // time; the file no row names is counted apart, not as a passing one.
    const std::string summary = "2 files, 1 passing, 1 failing, 1 extra (in no row of the manifest); playing time 0:00:02 ";
    EXPECT_EQ(p.results[3].substr(0, summary.size()), summary);
}

// A long page draws the pictures of the rows in view and those near, and
// the others as they are scrolled to.
TEST(ReportPage, PicturesAreDrawnAsRowsComeIntoView)
{
    NEED_BROWSER();
    std::vector<int16_t> tone(8000);
    for (size_t i = 0; i < tone.size(); i++)
        tone[i] = (int16_t)(8000 * sin(i * 0.3));
    std::vector<wvetool::PageRow> rows;
    for (int i = 0; i < 1500; i++) {
        wvetool::PageRow r = madeRow("{\"file\":\"r" + std::to_string(i) +
                                         ".WVE\",\"seconds\":1.000,\"active_level_db\":-20.00,\"pass\":true,"
                                         "\"problems\":[]}",
                                     true);
        r.samples = tone.size();
        r.envelope = wvetool::envelopeOf(tone.data(), tone.size());
        rows.push_back(r);
    }
    const std::string drawn = "String(document.querySelectorAll('svg.wave').length)";
    auto p = openRows(rows, Steps()
                                .ready()
                                .eval(drawn)
                                .eval("window.scrollTo(0, document.scrollingElement.scrollHeight); ''")
                                .wait("document.querySelector('tr[data-row=\"1499\"] svg.wave')")
                                .eval(drawn));
    ASSERT_EQ(p.results.size(), 3u);
    const int first = std::stoi(p.results[0]), last = std::stoi(p.results[2]);
    EXPECT_GT(first, 10);     // the first screen and some
    EXPECT_LT(first, 200);
    EXPECT_LT(last, 400);     // the rows passed over in the jump stay undrawn
}

// The envelope: a column per sample up to the most columns, the lowest
// and highest sample of each on the decoded scale, exact for decoded
// values and rounded outward for others.
TEST(ReportPage, Envelope)
{
    std::vector<int16_t> levels;
    for (int b = 0; b < 256; b++)
        levels.push_back(wvecore::alawDecode((uint8_t)b));
    std::sort(levels.begin(), levels.end());
    levels.erase(std::unique(levels.begin(), levels.end()), levels.end());

    const struct {
        std::vector<int16_t> s;
        size_t columns;
        int16_t lo0, hi0;   // the first column's
    } cases[] = {
        {{}, 0, 0, 0},
        {{0}, 1, -16, 16},                        // 0 lies between two codes
        {{-32768, 32767}, 2, -32768, -32768},
        {{wvecore::alawDecode(0x55), 100}, 2, 16, 16},
        {std::vector<int16_t>(5000, 1000), 1000, 976, 1008},
        {std::vector<int16_t>(999, -32767), 999, -32768, -32256},
    };
    for (auto &c : cases) {
        std::vector<uint8_t> env = wvetool::envelopeOf(c.s.data(), c.s.size());
        ASSERT_EQ(env.size(), 2 * c.columns) << c.s.size();
        if (!c.columns)
            continue;
        EXPECT_EQ(levels[env[0]], c.lo0) << c.s.size();
        EXPECT_EQ(levels[env[1]], c.hi0) << c.s.size();
    }
    // 2500 samples in 1000 columns: every sample in one column, none left out.
    std::vector<int16_t> ramp(2500);
    for (size_t i = 0; i < ramp.size(); i++)
        ramp[i] = (int16_t)(i * 8);
    std::vector<uint8_t> env = wvetool::envelopeOf(ramp.data(), ramp.size());
    ASSERT_EQ(env.size(), 2000u);
    for (size_t c = 0; c < 1000; c++) {
        const int16_t lo = ramp[c * 2500 / 1000], hi = ramp[(c + 1) * 2500 / 1000 - 1];
        EXPECT_LE(levels[env[2 * c]], lo);
        EXPECT_GE(levels[env[2 * c + 1]], hi);
        EXPECT_TRUE(env[2 * c] + 1u == levels.size() || levels[env[2 * c] + 1] > lo) << c;
        EXPECT_TRUE(env[2 * c + 1] == 0 || levels[env[2 * c + 1] - 1] < hi) << c;
    }
}
#endif

}  // namespace
