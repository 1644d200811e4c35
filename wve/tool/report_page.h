/* The report page: one self-contained HTML page showing a set of sound
   files, their figures and verdicts, a picture of each and a player.
   The table is in the HTML itself, so the page reads without its script;
   the script adds the pictures, the players, sorting and the views.

   The page is written in three parts, so that it can be written as a
   stream: the head (pageHead) once, from a PageSummary that every row's
   figures were added to; each row (pageRow), in order; the tail
   (pageTail). reportPage puts a page of rows in memory together so. */
#ifndef WVE_REPORT_PAGE_H
#define WVE_REPORT_PAGE_H

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace wvetool {

/* Most columns of a row's picture. */
constexpr size_t kPageColumns = 1000;

struct PageRow {
    std::string file;                   /* the name as given, any bytes */
    std::string check;                  /* the file's object as check --json prints it ("" for none) */
    bool pass = false;
    std::vector<std::string> problems;
    std::vector<std::string> failing;   /* keys of check's object whose figure fails a limit */
    bool header = false;                /* a .WVE header: its repeats and silence count */
    uint16_t repeats = 0, silence = 0;
    /* The sound pictured and played, at 8000 Hz: */
    uint64_t samples = 0;
    std::vector<uint8_t> envelope;      /* envelopeOf: min and max level index per column */
    std::vector<std::pair<uint64_t, uint64_t>> clipped;   /* [first, end) sample stretches, in order */
    double lead = -1, trail = -1;       /* seconds of silence before and after; < 0 for none */
    bool hasLevel = false;
    double level = 0;                   /* active level, dBFS */
    std::string alaw;                   /* the A-law bytes played */
};

/* The picture's envelope of n samples on the 16-bit scale: for each of
   min(n, kPageColumns) columns the lowest and the highest sample, each as
   the index of a decoded A-law value (the one at or below the lowest, the
   one at or above the highest), so a .WVE file's peak is drawn exactly
   and another's within one A-law step. */
std::vector<uint8_t> envelopeOf(const int16_t *s, size_t n);

/* What the head of the page says of the whole set, gathered from the
   rows' figures (their sound and pictures are not needed). */
struct PageSummary {
    size_t files = 0, passing = 0;
    uint64_t once = 0;      /* samples of the sound alone, at 8000 Hz */
    uint64_t played = 0;    /* as played: the header's repeats, each followed by its silence */
    std::vector<std::string> keys;       /* the figures' columns, in check's order */
    std::vector<std::string> failing;    /* every key a row fails on */
    std::string set;                     /* the set's figures, the first row's "set" */
    std::vector<std::pair<std::string, std::string>> missing;   /* the rows missing: name, text */

    void add(const PageRow &r);
};

/* The page up to the table's first row: the summary, the set's figures,
   the missing rows, the controls the script shows and the table's head. */
std::string pageHead(const PageSummary &s);

/* Row index's table row and its data (the figures as JSON, the picture's
   envelope and the sound as base64, in inert script elements). */
std::string pageRow(const PageSummary &s, const PageRow &r, size_t index);

/* The end of the table, the script and the end of the page. */
std::string pageTail();

/* The whole page; rows in their order. */
std::string reportPage(const std::vector<PageRow> &rows);

}  // namespace wvetool

#endif
