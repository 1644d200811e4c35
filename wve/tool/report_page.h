/* The report page: one self-contained HTML page showing a set of sound
   files, their figures and verdicts, a picture of each and a player.
   The table is in the HTML itself, so the page reads without its script;
   the script adds the pictures, the players, sorting and the views.

   The page is written in three parts, so that it can be written as a
   stream: the head (pageHead) once, from a PageSummary that every row's
   figures were added to; each row (pageRow), in order; the tail
   (pageTail). A row's picture and sound are made once, when it is
   measured (rowMedia), and come to pageRow through a PageSink, so that
   the rows need not hold them until the page is written. reportPage
   puts a page of rows in memory together so.

   A large set is an index and pages: the index's rows (PageRow::page)
   lead to the pages that play them and hold no sound, and its table is
   cut into tables of kChunkRows rows that the browser lays out only as
   they come into view; a page of an index (PageSummary::nav) has a line
   of links to the index and the pages beside it, and an anchor on each
   row. */
#ifndef WVE_REPORT_PAGE_H
#define WVE_REPORT_PAGE_H

#include <cstddef>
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
    /* Once measured, the row may hold its figures alone, its picture
       and sound made already by rowMedia: */
    bool sound = false;                 /* the row has sound to play (alaw, or its media's) */
    std::string page;                   /* on an index: the page that plays it, with the row's anchor */
};

/* Rows of a table of an index, laid out together. */
constexpr size_t kChunkRows = 100;

/* What the page carries of a row's sound: its picture (the members of
   the row's data made of the sound: the columns, the clipped marks, the
   silence at the ends, the level) and its sound in base64 ("" for none). */
struct RowMedia {
    std::string picture, sound;
};
RowMedia rowMedia(const PageRow &r);

/* Where a row is written, in order: text, and the row's picture and
   sound as rowMedia made them. */
class PageSink {
public:
    virtual ~PageSink() = default;
    virtual void text(const std::string &s) = 0;
    virtual void picture(size_t row) = 0;
    virtual void sound(size_t row) = 0;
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
    size_t extras = 0;      /* files no row of a manifest names, passing: apart from the files */
    uint64_t once = 0;      /* samples of the sound alone, at 8000 Hz */
    uint64_t played = 0;    /* as played: the header's repeats, each followed by its silence */
    std::vector<std::string> keys;       /* the figures' columns, in check's order */
    std::vector<std::string> failing;    /* every key a row fails on */
    std::string set;                     /* the set's figures, the first row's "set" */
    std::vector<std::pair<std::string, std::string>> missing;   /* the rows missing: name, text */
    bool index = false;     /* the index of a large set: its rows on other pages */
    std::string nav;        /* a page of an index: the line of links (markup) */

    void add(const PageRow &r);
    /* Adds the summary of the rows that follow those of this one. */
    void merge(const PageSummary &later);
};

/* The page up to the table's first row: the summary, the set's figures,
   the missing rows, the controls the script shows and the table's head. */
std::string pageHead(const PageSummary &s);

/* Row index's table row and its data (the figures as JSON, the picture's
   envelope and the sound as base64, in inert script elements), the
   picture and the sound from sink. */
void pageRow(const PageSummary &s, const PageRow &r, size_t index, PageSink &sink);
/* The same of a row that holds its sound. */
std::string pageRow(const PageSummary &s, const PageRow &r, size_t index);

/* The end of the table, the script and the end of the page. */
std::string pageTail(const PageSummary &s);

/* The whole page; rows in their order. */
std::string reportPage(const std::vector<PageRow> &rows);

}  // namespace wvetool

#endif
