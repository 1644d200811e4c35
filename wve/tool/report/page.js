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

/* The table is the page's own HTML; the script adds to it. Each row's
   data is read when it is first needed. */
document.documentElement.classList.add("scripted");
var table = document.getElementById("wve-table");
var head = table.tHead.rows[0];
/* An index's table comes in parts of the same columns, each laid out
   as it comes into view; the rows are theirs in order. */
var tables = [table].concat(Array.prototype.slice.call(document.querySelectorAll("table.wve-more")));
var bodies = tables.map(function (t) { return t.tBodies[0]; });
var trs = [];
bodies.forEach(function (b) { trs = trs.concat(Array.prototype.slice.call(b.rows)); });
var data = {};
function row(i) {
  if (!data[i]) data[i] = JSON.parse(document.getElementById("wve-r" + i).textContent);
  return data[i];
}
document.querySelector(".controls").hidden = false;

/* A row's figure for sorting, read from its cell: a number's exact value
   from the title, else the text; null for none. */
function value(i, k) {
  var td = null;
  Array.prototype.some.call(trs[i].cells, function (c) { return c.dataset.key === k && (td = c); });
  if (!td) return null;
  if (k === "file") {   /* the name, on an index the link's */
    var f = td.firstChild;
    return !f ? "" : f.nodeType === 3 ? f.nodeValue : f.nodeName === "A" ? f.textContent : "";
  }
  if (k === "verdict") return trs[i].classList.contains("pass") ? 1 : 0;
  if (td.hasAttribute("title")) return Number(td.title);
  return td.textContent === "\u2013" ? null : td.textContent;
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

/* A row's picture and player, made when the row first comes near the
   window, so a page of thousands of rows opens at once. */
function draw(i) {
  var td = trs[i].querySelector("td.picture");
  if (!td || td.firstChild) return;
  var r = row(i);
  if (r.page) {
    var to = el("a", "play", "\u25B6");
    to.href = r.page;
    to.title = "play it on its page";
    td.appendChild(to);
  }
  if (r.sound) {
    var btn = el("button", "play", "\u25B6");
    btn.type = "button";
    btn.setAttribute("aria-label", "play");
    btn.addEventListener("click", function () { play(i, btn, 0, true); });
    td.appendChild(btn);
  }
  var g = picture(r);
  td.appendChild(g);
  if (r.sound) {
    g.addEventListener("click", function (ev) {
      var box = g.getBoundingClientRect();
      var at = Math.max(0, Math.min(1, (ev.clientX - box.left) / box.width));
      play(i, td.querySelector("button.play"), Math.floor(at * r.samples), false);
    });
    g.classList.add("seekable");
  }
}
function ready() { document.body.dataset.ready = "1"; }
if (window.IntersectionObserver && trs.length) {
  var first = true;
  var seen = new IntersectionObserver(function (entries) {
    entries.forEach(function (en) {
      if (!en.isIntersecting) return;
      seen.unobserve(en.target);
      draw(Number(en.target.dataset.row));
    });
    if (first) { first = false; ready(); }
  }, {rootMargin: "600px 0px"});
  trs.forEach(function (tr) { seen.observe(tr); });
} else {
  trs.forEach(function (tr, i) { draw(i); });
  ready();
}

var sortKey = null, sortDir = 1;
function sortBy(k) {
  sortDir = sortKey === k ? -sortDir : 1;
  sortKey = k;
  var order = trs.map(function (tr, i) { return i; });
  order.sort(function (i, j) {
    var a = value(i, k), b = value(j, k);
    if (a === null || b === null) return a === b ? i - j : a === null ? 1 : -1;
    if (a < b) return -sortDir;
    if (a > b) return sortDir;
    return i - j;
  });
  var per = bodies.length > 1 ? bodies[0].rows.length : trs.length;
  order.forEach(function (i, at) { bodies[Math.min(Math.floor(at / per), bodies.length - 1)].appendChild(trs[i]); });
  Array.prototype.forEach.call(head.cells, function (th) {
    if (th.dataset.key === k) th.setAttribute("aria-sort", sortDir > 0 ? "ascending" : "descending");
    else th.removeAttribute("aria-sort");
  });
}
Array.prototype.forEach.call(head.cells, function (th) {
  var k = th.dataset.key;
  if (k !== "picture") th.addEventListener("click", function () { sortBy(k); });
});

document.getElementById("wve-failing").addEventListener("change", function (ev) {
  tables.forEach(function (t) { t.classList.toggle("failing-only", ev.target.checked); });
});
document.getElementById("wve-all").addEventListener("change", function (ev) {
  tables.forEach(function (t) { t.classList.toggle("all-figures", ev.target.checked); });
});

window.wveDecoded = {};
var ctx = null, playing = null;
var phone = document.getElementById("wve-phone"), asPlayed = document.getElementById("wve-asplayed");
function decoded(i) {
  if (!window.wveDecoded[i]) {
    var a = unpack(document.getElementById(row(i).sound).textContent), s = new Int16Array(a.length);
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
  window.wvePlaying = null;
  if (!p) return;
  p.src.onended = null;
  try { p.src.stop(); } catch (err) { /* ended already */ }
  p.btn.textContent = "\u25B6";
  p.btn.setAttribute("aria-label", "play");
  if (p.mark.parentNode) p.mark.parentNode.removeChild(p.mark);
}
/* The position mark follows the audio clock: the sample playing now,
   within the prompt (in the silence after a playing it rests at the
   end). */
function follow() {
  var p = playing;
  if (!p) return;
  var k = Math.max(0, (ctx.currentTime - p.start) * 8000);
  k = k % p.period;
  if (k > p.n) k = p.n;
  var x = k / p.n * p.columns;
  p.mark.setAttribute("x1", x);
  p.mark.setAttribute("x2", x);
  requestAnimationFrame(follow);
}
/* Plays row i from sample from of the prompt; toggle: a second press of
   the row's button stops it. As played, the buffer holds the header's
   repeats, each followed by the header's silence (1/32 s, 250 samples). */
function play(i, btn, from, toggle) {
  var again = playing && playing.row === i;
  stop();
  if (again && toggle) return;
  var s = decoded(i);
  if (!s.length) return;
  var h = row(i).header, repeats = 1, gap = 0;
  if (asPlayed.checked && h) { repeats = h.repeats; gap = 250 * h.silence; }
  var period = s.length + gap, len = period * repeats - (from || 0);
  if (len <= 0) return;
  if (!ctx) window.wveAudio = ctx = new (window.AudioContext || window.webkitAudioContext)();
  if (ctx.state === "suspended") ctx.resume();
  var buf = ctx.createBuffer(1, len, 8000), f = buf.getChannelData(0);
  for (var r = 0; r < repeats; r++)
    for (var k = 0; k < s.length; k++) {
      var at = r * period + k - from;
      if (at >= 0) f[at] = s[k] / 32768;
    }
  var src = ctx.createBufferSource();
  src.buffer = buf;
  route(src);
  src.onended = function () { if (playing && playing.src === src) stop(); };
  var svg = trs[i].querySelector("svg.wave"), columns = Number(svg.getAttribute("data-columns"));
  var mark = svgEl("line", {"class": "pos", x1: 0, x2: 0, y1: -32768, y2: 32768, "vector-effect": "non-scaling-stroke"});
  svg.appendChild(mark);
  var start = ctx.currentTime;
  src.start(start);
  playing = {row: i, src: src, btn: btn, mark: mark, start: start - from / 8000, period: period, n: s.length,
    columns: columns};
  window.wvePlaying = {row: i, start: playing.start, period: period, samples: s.length, columns: columns};
  btn.textContent = "\u25A0";
  btn.setAttribute("aria-label", "stop");
  requestAnimationFrame(follow);
}
if (phone) phone.addEventListener("change", function () { if (playing) route(playing.src); });
})();
