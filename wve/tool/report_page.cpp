/* The report page. Everything it needs is inside it: the style, the
   script, the figures as JSON and the sound as base64 in inert script
   elements, which the parser never runs and a name can never close
   (their text has no '<'). The script draws the pictures, builds the
   table, sorts it, and decodes and plays the sound on demand. */
#include "report_page.h"
#include "page_script.h"
#include "page_style.h"
#include "text.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "core/alaw.h"

/* The page's style (report/page.css, its lines joined) and its script
   (report/page.js, as it is), made into kPageStyle and kPageScript at
   build time. The script's decode table is the tool's A-law decoder,
   written out; the decoded values are kept in window.wveDecoded, one
   Int16Array a row, before they become floats for the audio API. */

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

/* The row's data up to its picture's members, and after them. */
std::string rowStart(const PageRow &r)
{
    std::string o = "{\"name\":" + json(r.file) + ",\"check\":" + (r.check.empty() ? "null" : r.check) +
                    ",\"pass\":" + (r.pass ? "true" : "false") + ",\"problems\":" + strings(r.problems) +
                    ",\"failing\":" + strings(r.failing);
    if (r.header)
        o += ",\"header\":{\"repeats\":" + std::to_string(r.repeats) + ",\"silence\":" +
             std::to_string(r.silence) + "}";
    else
        o += ",\"header\":null";
    return o;
}

std::string rowEnd(const PageRow &r, size_t index)
{
    std::string o = ",\"sound\":" + (r.sound && r.page.empty() ? "\"wve-s" + std::to_string(index) + "\"" : "null");
    if (!r.page.empty())
        o += ",\"page\":" + json(r.page);
    return o + "}";
}

}  // namespace

RowMedia rowMedia(const PageRow &r)
{
    RowMedia m;
    std::string &o = m.picture;
    o = ",\"samples\":" + std::to_string(r.samples) + ",\"env\":\"" + base64(r.envelope.data(), r.envelope.size()) +
        "\",\"clips\":[";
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
         ",\"level\":" + (r.hasLevel ? number(r.level, "%.2f") : "null");
    if (!r.alaw.empty())
        m.sound = base64((const uint8_t *)r.alaw.data(), r.alaw.size());
    return m;
}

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

void writePage(const PageHead &head, size_t n, const std::function<PageRow(size_t)> &row, PageSink &sink)
{
    std::string o;
    o += "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
         "<meta name=\"viewport\" content=\"width=device-width\">\n<title>wve report</title>\n"
         "<link rel=\"icon\" href=\"data:,\">\n<style>";
    o += kPageStyle;
    o += "</style>\n</head>\n<body>\n<h1>wve report</h1>\n";
    o += head.nav;
    o += "<p id=\"summary\">";
    o += std::to_string(head.files) + (head.files == 1 ? " file, " : " files, ") + std::to_string(head.passing) +
         " passing, " + std::to_string(head.files - head.passing) + " failing, total playing time " +
         seconds(head.samples) +
         " seconds</p>\n<p id=\"wve-set\" hidden></p>\n"
         "<p class=\"legend\">Levels in dB of full scale, times in seconds (the dropout in ms), the silence in 1/32 s. The pictures "
         "share one scale, full scale at their edges: grey the silence before and after the speech, red what "
         "is clipped, dashed the active speech level.</p>\n";
    if (!n)
        o += "<p id=\"empty\">The set is empty: no files were given, or the folders hold none.</p>\n";
    o += "<p class=\"controls\"><label><input type=\"checkbox\" id=\"wve-failing\"> failing only</label>"
         "<label><input type=\"checkbox\" id=\"wve-phone\"> as on the phone (300\u20133400 Hz)</label></p>\n"
         "<table id=\"wve-table\"><thead><tr></tr></thead><tbody></tbody></table>\n"
         "<script type=\"application/json\" id=\"wve-rows\">[";
    sink.text(o);
    std::vector<char> sounds(n);
    for (size_t i = 0; i < n; i++) {
        const PageRow r = row(i);
        sink.text((i ? ",\n" : "\n") + inert(rowStart(r)));
        sink.picture(i);   /* numbers and base64 alone: inert as it is */
        sink.text(inert(rowEnd(r, i)));
        sounds[i] = r.sound && r.page.empty();
    }
    sink.text("]</script>\n");
    for (size_t i = 0; i < n; i++) {
        if (!sounds[i])
            continue;
        sink.text("<script type=\"application/octet-stream\" id=\"wve-s" + std::to_string(i) + "\">");
        sink.sound(i);
        sink.text("</script>\n");
    }
    sink.text(std::string("<script>") + kPageScript + "</script>\n</body>\n</html>\n");
}

std::string reportPage(const std::vector<PageRow> &rows)
{
    struct Held : PageSink {
        const std::vector<RowMedia> *media = nullptr;
        std::string page;
        void text(const std::string &s) override { page += s; }
        void picture(size_t row) override { page += (*media)[row].picture; }
        void sound(size_t row) override { page += (*media)[row].sound; }
    } sink;
    PageHead head;
    std::vector<RowMedia> media;
    for (auto &r : rows) {
        head.files++;
        head.passing += r.pass;
        head.samples += r.samples;
        media.push_back(rowMedia(r));
    }
    sink.media = &media;
    writePage(head, rows.size(), [&](size_t i) {
        PageRow r = rows[i];
        r.sound = !r.alaw.empty();
        return r;
    }, sink);
    return sink.page;
}

}  // namespace wvetool
