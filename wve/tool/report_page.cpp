/* The report page. Everything it needs is inside it: the style, the
   script, the figures as JSON and the sound as base64 in inert script
   elements, which the parser never runs and a name can never close
   (their text has no '<'). The script draws the pictures, builds the
   table, sorts it, and decodes and plays the sound on demand. */
#include "report_page.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "core/alaw.h"
#include "tool.h"

namespace wvetool {

namespace {

/* The decoded A-law values, ascending, once each: the picture's scale. */
std::vector<int16_t> levels()
{
    std::vector<int16_t> v;
    for (int b = 0; b < 256; b++)
        v.push_back(wvecore::alawDecode((uint8_t)b));
    std::sort(v.begin(), v.end());
    v.erase(std::unique(v.begin(), v.end()), v.end());
    return v;
}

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

std::string rowJson(const PageRow &r, size_t index)
{
    std::string o = "{\"name\":" + json(r.file) + ",\"check\":" + (r.check.empty() ? "null" : r.check) +
                    ",\"pass\":" + (r.pass ? "true" : "false") + ",\"problems\":" + strings(r.problems) +
                    ",\"failing\":" + strings(r.failing);
    if (r.header)
        o += ",\"header\":{\"repeats\":" + std::to_string(r.repeats) + ",\"silence\":" +
             std::to_string(r.silence) + "}";
    else
        o += ",\"header\":null";
    o += ",\"samples\":" + std::to_string(r.samples) + ",\"env\":\"" +
         base64(r.envelope.data(), r.envelope.size()) + "\",\"clips\":[";
    /* The clipped stretches as the columns they touch, joined where they
       meet: at most half the columns, however many stretches. */
    const uint64_t cols = r.envelope.size() / 2;
    std::vector<std::pair<uint64_t, uint64_t>> marks;
    for (auto &c : r.clipped) {
        if (!r.samples || c.first >= c.second)
            continue;
        uint64_t a = c.first * cols / r.samples, b = (c.second * cols + r.samples - 1) / r.samples;
        if (!marks.empty() && a <= marks.back().second)
            marks.back().second = std::max(marks.back().second, b);
        else
            marks.push_back({a, b});
    }
    for (size_t i = 0; i < marks.size(); i++)
        o += (i ? ",[" : "[") + std::to_string(marks[i].first) + "," + std::to_string(marks[i].second) + "]";
    o += "],\"lead\":" + (r.lead >= 0 ? number(r.lead, "%.4f") : "null") +
         ",\"trail\":" + (r.trail >= 0 ? number(r.trail, "%.4f") : "null") +
         ",\"level\":" + (r.hasLevel ? number(r.level, "%.2f") : "null") + ",\"sound\":" +
         (r.alaw.empty() ? "null" : "\"wve-s" + std::to_string(index) + "\"") + "}";
    return o;
}

const char kStyle[] =
    "body{font:13px/1.35 sans-serif;margin:1em;color:#222;background:#fff}"
    "h1{font-size:1.3em;margin:0 0 .3em}"
    "#summary{font-weight:bold}"
    ".controls label{margin-right:1.5em}"
    "table{border-collapse:collapse;margin-top:.6em}"
    "th,td{padding:2px 5px;border-bottom:1px solid #ddd;text-align:right;white-space:nowrap}"
    "th{background:#f2f2f2;cursor:pointer;user-select:none;position:sticky;top:0}"
    "th.still{cursor:default}"
    "th[aria-sort=ascending]::after{content:\" \\25B2\"}"
    "th[aria-sort=descending]::after{content:\" \\25BC\"}"
    "td.name,td.verdict,th[data-key=file],th[data-key=verdict]{text-align:left}"
    "td.name{white-space:pre}"
    "td.verdict{white-space:normal;min-width:14em;max-width:24em}"
    "td.bad{background:#fdd;color:#900;font-weight:bold}"
    "tr.fail td.verdict{color:#900;font-weight:bold}"
    "table.failing-only tr.pass{display:none}"
    "svg.wave{width:320px;height:48px;display:block;background:#fafafa}"
    "svg.wave .quiet{fill:#ccc;opacity:.55}"
    "svg.wave .clip{fill:#f00;stroke:#f00;stroke-width:1px;opacity:.45}"
    "svg.wave .axis{stroke:#bbb;stroke-width:1px}"
    "svg.wave .level{stroke:#0af;stroke-width:1px;stroke-dasharray:4 3}"
    "svg.wave .env{stroke:#234;stroke-width:1px;fill:none;stroke-linecap:square}"
    "button.play{width:2.2em}"
    "#empty{font-style:italic}"
    ".legend{color:#555}";

/* The page's script. The decode table is the tool's A-law decoder,
   written out; the decoded values are kept in window.wveDecoded, one
   Int16Array a row, before they become floats for the audio API. */
const char kScript[] = R"JS((function () {
"use strict";
var DEC = new Int16Array(256);
for (var b = 0; b < 256; b++) {
  var t = b ^ 0xD5, e = (t >> 4) & 7, c = t & 15;
  var v = (e === 0 ? (2 * c + 1) << 1 : (2 * (16 + c) + 1) << e) * 8;
  if (!(t & 0x80)) v = -v;
  DEC[b] = v < -32768 ? -32768 : v > 32767 ? 32767 : v;
}
var LEVELS = Array.from(new Set(DEC)).sort(function (x, y) { return x - y; });
var LABEL = {seconds: "seconds", active_level_db: "level", activity: "activity", rms_db: "RMS",
  peak_db: "peak", true_peak_db: "tpeak", lufs: "LUFS", dc: "dc", clipped: "clipped",
  lead_seconds: "lead", trail_seconds: "trail", bytes: "bytes"};
var TITLE = {active_level_db: "active speech level, dBFS", activity: "share of the time active",
  rms_db: "long-term RMS, dBFS", peak_db: "sample peak, dBFS", true_peak_db: "true peak, dBFS",
  lufs: "integrated loudness", dc: "mean of the samples, of full scale", clipped: "samples at full scale",
  lead_seconds: "silence before the speech, s", trail_seconds: "silence after the speech, s",
  bytes: "size of the .WVE file", repeats: "the header's repeat count", silence: "the header's silence, 1/32 s"};
var SVG = "http://www.w3.org/2000/svg";

function unpack(text) {
  var s = atob(text), a = new Uint8Array(s.length);
  for (var i = 0; i < s.length; i++) a[i] = s.charCodeAt(i);
  return a;
}
function el(name, cls, text) {
  var e = document.createElement(name);
  if (cls) e.className = cls;
  if (text !== undefined) e.textContent = text;
  return e;
}
function svgEl(name, attrs) {
  var e = document.createElementNS(SVG, name);
  for (var k in attrs) e.setAttribute(k, attrs[k]);
  return e;
}
function shown(v) {
  return v === null || v === undefined ? "\u2013" : String(v);
}

var rows = JSON.parse(document.getElementById("wve-rows").textContent);
var table = document.getElementById("wve-table");
var tbody = table.tBodies[0];
var SKIP = {file: 1, pass: 1, problems: 1, wve: 1};
var keys = [];
rows.forEach(function (r) {
  for (var k in r.check || {}) {
    var v = r.check[k];
    if (!SKIP[k] && (v === null || typeof v !== "object") && keys.indexOf(k) < 0) keys.push(k);
  }
});
var wveKeys = ["repeats", "silence"].filter(function (k) { return keys.indexOf(k) < 0; });

function value(r, k) {
  if (k === "file") return r.name;
  if (k === "verdict") return r.pass ? 1 : 0;
  if (r.check && k in r.check) return r.check[k];
  if (r.header && k in r.header) return r.header[k];
  return null;
}

function picture(r) {
  var env = unpack(r.env), n = env.length / 2, len = r.samples || 1;
  var g = svgEl("svg", {viewBox: "0 -32768 " + Math.max(n, 1) + " 65536", preserveAspectRatio: "none",
    "class": "wave", "data-columns": n});
  var x = function (s) { return s / len * n; };
  if (r.lead > 0) g.appendChild(svgEl("rect", {"class": "quiet lead", x: 0, y: -32768,
    width: Math.min(x(r.lead * 8000), n), height: 65536}));
  if (r.trail > 0) {
    var w = Math.min(x(r.trail * 8000), n);
    g.appendChild(svgEl("rect", {"class": "quiet trail", x: n - w, y: -32768, width: w, height: 65536}));
  }
  g.appendChild(svgEl("line", {"class": "axis", x1: 0, x2: n, y1: 0, y2: 0, "vector-effect": "non-scaling-stroke"}));
  var d = [];
  for (var i = 0; i < n; i++)
    d.push("M" + (i + 0.5) + " " + (-LEVELS[env[2 * i + 1]]) + "V" + (-LEVELS[env[2 * i]]));
  if (n) g.appendChild(svgEl("path", {"class": "env", d: d.join(""), "vector-effect": "non-scaling-stroke"}));
  if (r.level !== null) {
    var a = 32768 * Math.pow(10, r.level / 20);
    [-a, a].forEach(function (y) {
      g.appendChild(svgEl("line", {"class": "level", x1: 0, x2: n, y1: y, y2: y, "vector-effect": "non-scaling-stroke"}));
    });
  }
  r.clips.forEach(function (c) {
    g.appendChild(svgEl("rect", {"class": "clip", x: c[0], y: -32768, width: c[1] - c[0], height: 65536}));
  });
  return g;
}

var head = table.tHead.rows[0];
var cols = ["file", "picture", "play"].concat(wveKeys, keys, ["verdict"]);
cols.forEach(function (k) {
  var th = el("th", "", k === "file" || k === "verdict" || k === "picture" || k === "play" ? k : LABEL[k] || k);
  th.dataset.key = k;
  if (TITLE[k]) th.title = TITLE[k];
  if (k !== "picture" && k !== "play") th.addEventListener("click", function () { sortBy(k); });
  else th.className = "still";
  head.appendChild(th);
});

var trs = rows.map(function (r, i) {
  var tr = el("tr", r.pass ? "pass" : "fail");
  tr.dataset.row = i;
  cols.forEach(function (k) {
    var td;
    if (k === "file") td = el("td", "name", r.name);
    else if (k === "verdict") td = el("td", "verdict", r.pass ? "pass" : "FAIL" + (r.problems.length ? ": " + r.problems.join("; ") : ""));
    else if (k === "picture") (td = el("td", "picture")).appendChild(picture(r));
    else if (k === "play") {
      td = el("td", "player");
      if (r.sound) {
        var btn = el("button", "play", "\u25B6");
        btn.type = "button";
        btn.setAttribute("aria-label", "play");
        btn.addEventListener("click", function () { play(i, btn); });
        td.appendChild(btn);
      }
    } else td = el("td", r.failing.indexOf(k) >= 0 ? "bad" : "", shown(value(r, k)));
    td.dataset.key = k;
    tr.appendChild(td);
  });
  tbody.appendChild(tr);
  return tr;
});

var sortKey = null, sortDir = 1;
function sortBy(k) {
  sortDir = sortKey === k ? -sortDir : 1;
  sortKey = k;
  var order = rows.map(function (r, i) { return i; });
  order.sort(function (i, j) {
    var a = value(rows[i], k), b = value(rows[j], k);
    if (a === null || b === null) return a === b ? i - j : a === null ? 1 : -1;
    if (a < b) return -sortDir;
    if (a > b) return sortDir;
    return i - j;
  });
  order.forEach(function (i) { tbody.appendChild(trs[i]); });
  Array.prototype.forEach.call(head.cells, function (th) {
    if (th.dataset.key === k) th.setAttribute("aria-sort", sortDir > 0 ? "ascending" : "descending");
    else th.removeAttribute("aria-sort");
  });
}

document.getElementById("wve-failing").addEventListener("change", function (ev) {
  table.classList.toggle("failing-only", ev.target.checked);
});

window.wveDecoded = {};
var ctx = null, playing = null;
var phone = document.getElementById("wve-phone");
function decoded(i) {
  if (!window.wveDecoded[i]) {
    var a = unpack(document.getElementById(rows[i].sound).textContent), s = new Int16Array(a.length);
    for (var k = 0; k < a.length; k++) s[k] = DEC[a[k]];
    window.wveDecoded[i] = s;
  }
  return window.wveDecoded[i];
}
/* The telephone's band, 300 to 3400 Hz: fourth-order Butterworth
   high-pass and low-pass, each two biquads. */
function route(src) {
  src.disconnect();
  if (!phone.checked) { src.connect(ctx.destination); return; }
  var node = src;
  [["highpass", 300, 0.5412], ["highpass", 300, 1.3066], ["lowpass", 3400, 0.5412], ["lowpass", 3400, 1.3066]]
    .forEach(function (f) {
      var q = ctx.createBiquadFilter();
      q.type = f[0];
      q.frequency.value = f[1];
      q.Q.value = f[2];
      node.connect(q);
      node = q;
    });
  node.connect(ctx.destination);
}
function stop() {
  var p = playing;
  playing = null;
  if (!p) return;
  p.src.onended = null;
  try { p.src.stop(); } catch (err) { /* ended already */ }
  p.btn.textContent = "\u25B6";
  p.btn.setAttribute("aria-label", "play");
}
function play(i, btn) {
  var again = playing && playing.row === i;
  stop();
  if (again) return;
  var s = decoded(i);
  if (!s.length) return;
  if (!ctx) ctx = new (window.AudioContext || window.webkitAudioContext)();
  if (ctx.state === "suspended") ctx.resume();
  var buf = ctx.createBuffer(1, s.length, 8000), f = buf.getChannelData(0);
  for (var k = 0; k < s.length; k++) f[k] = s[k] / 32768;
  var src = ctx.createBufferSource();
  src.buffer = buf;
  route(src);
  src.onended = function () { if (playing && playing.src === src) stop(); };
  src.start();
  playing = {row: i, src: src, btn: btn};
  btn.textContent = "\u25A0";
  btn.setAttribute("aria-label", "stop");
}
phone.addEventListener("change", function () { if (playing) route(playing.src); });
document.body.dataset.ready = "1";
})();
)JS";

}  // namespace

std::vector<uint8_t> envelopeOf(const int16_t *s, size_t n)
{
    static const std::vector<int16_t> lv = levels();
    const size_t cols = n < kPageColumns ? n : kPageColumns;
    std::vector<uint8_t> env;
    env.reserve(2 * cols);
    for (size_t c = 0; c < cols; c++) {
        size_t from = (size_t)((uint64_t)c * n / cols), to = (size_t)((uint64_t)(c + 1) * n / cols);
        int16_t lo = s[from], hi = s[from];
        for (size_t i = from + 1; i < to; i++)
            lo = std::min(lo, s[i]), hi = std::max(hi, s[i]);
        /* Every 16-bit value lies within the decoded range, whose ends
           are -32768 and 32767. */
        size_t l = (size_t)(std::upper_bound(lv.begin(), lv.end(), lo) - lv.begin()) - 1;
        size_t h = (size_t)(std::lower_bound(lv.begin(), lv.end(), hi) - lv.begin());
        env.push_back((uint8_t)l);
        env.push_back((uint8_t)h);
    }
    return env;
}

std::string reportPage(const std::vector<PageRow> &rows)
{
    size_t passing = 0;
    uint64_t total = 0;
    for (auto &r : rows) {
        passing += r.pass;
        total += r.samples;
    }
    std::string o;
    size_t size = 4096 + sizeof kScript;
    for (auto &r : rows)
        size += 600 + r.check.size() + 2 * r.file.size() + (r.envelope.size() + r.alaw.size()) * 4 / 3;
    o.reserve(size);
    o += "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
         "<meta name=\"viewport\" content=\"width=device-width\">\n<title>wve report</title>\n"
         "<link rel=\"icon\" href=\"data:,\">\n<style>";
    o += kStyle;
    o += "</style>\n</head>\n<body>\n<h1>wve report</h1>\n<p id=\"summary\">";
    o += std::to_string(rows.size()) + (rows.size() == 1 ? " file, " : " files, ") + std::to_string(passing) +
         " passing, " + std::to_string(rows.size() - passing) + " failing, total playing time " + seconds(total) +
         " seconds</p>\n"
         "<p class=\"legend\">Levels in dB of full scale, times in seconds, the silence in 1/32 s. The pictures "
         "share one scale, full scale at their edges: grey the silence before and after the speech, red what "
         "is clipped, dashed the active speech level.</p>\n";
    if (rows.empty())
        o += "<p id=\"empty\">The set is empty: no files were given, or the folders hold none.</p>\n";
    o += "<p class=\"controls\"><label><input type=\"checkbox\" id=\"wve-failing\"> failing only</label>"
         "<label><input type=\"checkbox\" id=\"wve-phone\"> as on the phone (300\u20133400 Hz)</label></p>\n"
         "<table id=\"wve-table\"><thead><tr></tr></thead><tbody></tbody></table>\n"
         "<script type=\"application/json\" id=\"wve-rows\">[";
    for (size_t i = 0; i < rows.size(); i++) {
        o += i ? ",\n" : "\n";
        o += inert(rowJson(rows[i], i));
    }
    o += "]</script>\n";
    for (size_t i = 0; i < rows.size(); i++) {
        if (rows[i].alaw.empty())
            continue;
        o += "<script type=\"application/octet-stream\" id=\"wve-s" + std::to_string(i) + "\">";
        o += base64((const uint8_t *)rows[i].alaw.data(), rows[i].alaw.size());
        o += "</script>\n";
    }
    o += "<script>";
    o += kScript;
    o += "</script>\n</body>\n</html>\n";
    return o;
}

}  // namespace wvetool
