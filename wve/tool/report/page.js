(function () {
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
  lead_seconds: "lead", trail_seconds: "trail", noise_db: "noise", snr_db: "SNR", band_edge_db: "band edge",
  rumble_db: "rumble", dropout_ms: "dropout", seam: "seam", bytes: "bytes"};
var TITLE = {active_level_db: "active speech level, dBFS", activity: "share of the time active",
  rms_db: "long-term RMS, dBFS", peak_db: "sample peak, dBFS", true_peak_db: "true peak, dBFS",
  lufs: "integrated loudness", dc: "mean of the samples, of full scale", clipped: "samples at full scale",
  lead_seconds: "silence before the speech, s", trail_seconds: "silence after the speech, s",
  noise_db: "noise floor in the band 200-3400 Hz, dBFS", snr_db: "active level less the noise floor, dB",
  band_edge_db: "energy from 3400 Hz to the top of the band against 300-3400 Hz, dB",
  rumble_db: "energy below 200 Hz against the speech band, dB", dropout_ms: "the longest dropout in the speech, ms",
  seam: "the jump where the end meets the start as it loops, dB against the local level",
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
    if (k === "file") td = el("td", r.failing.indexOf(k) >= 0 ? "name bad" : "name", r.name);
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

/* The set's figures, which every measured row carries alike. A
   problem's cell "set" marks the whole line, "set.KEY" the part showing
   KEY (or the whole line when no part does). */
var set = null;
rows.forEach(function (r) {
  var v = r.check && r.check.set;
  if (!set && v !== null && typeof v === "object" && !Array.isArray(v)) set = v;
});
var setLine = document.getElementById("wve-set");
if (set) {
  var db = function (v) { return typeof v === "number" ? v.toFixed(2) : "\u2013"; };
  var part = function (k, text) {
    var sp = el("span", "", text);
    sp.dataset.key = "set." + k;
    return sp;
  };
  var text = function (t) { setLine.appendChild(document.createTextNode(t)); };
  var lo = set.lowest_level_db, hi = set.highest_level_db;
  var far = (Array.isArray(set.farthest) ? set.farthest : []).map(function (f) {
    return f && typeof f === "object" ? String(f.file) : String(f);
  });
  text("The set: ");
  setLine.appendChild(part("files", shown(set.files)));
  text(set.files === 1 ? " file, median active level " : " files, median active level ");
  setLine.appendChild(part("median_level_db", db(set.median_level_db)));
  text(" dBFS, spread ");
  setLine.appendChild(part("lowest_level_db", db(lo)));
  text(" to ");
  setLine.appendChild(part("highest_level_db", db(hi)));
  text(" dBFS (" + (typeof lo === "number" && typeof hi === "number" ? (hi - lo).toFixed(2) : "\u2013") +
    " dB), farthest from the median: ");
  setLine.appendChild(part("farthest", far.length ? far.join(", ") : "\u2013"));
  rows.forEach(function (r) {
    r.failing.forEach(function (k) {
      if (k !== "set" && k.indexOf("set.") !== 0) return;
      var marked = Array.prototype.filter.call(setLine.children, function (sp) { return sp.dataset.key === k; });
      if (!marked.length) setLine.classList.add("bad");
      marked.forEach(function (sp) { sp.className = "bad"; });
    });
  });
  setLine.hidden = false;
}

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
