/* The report page: one self-contained HTML page showing a set of sound
   files, their figures and verdicts, a picture of each and a player. */
#ifndef WVE_REPORT_PAGE_H
#define WVE_REPORT_PAGE_H

#include <cstdint>
#include <functional>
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
    /* Once measured, the page's row holds the figures alone; its picture
       and sound come from rowMedia, made as it was measured. */
    bool sound = false;                 /* the row has sound to play */
    std::string page;                   /* on an index: the page that plays it, with the row's anchor */
};

/* What the page carries of a row's sound: its picture (the members of
   the row's data made of the sound: the columns, the clipped marks, the
   silence at the ends, the level) and its sound in base64 ("" for none);
   made once, when the row is measured. */
struct RowMedia {
    std::string picture, sound;
};
RowMedia rowMedia(const PageRow &r);

/* What the page writer puts out, in order: text, and each row's picture
   and sound as rowMedia made them. */
class PageSink {
public:
    virtual ~PageSink() = default;
    virtual void text(const std::string &s) = 0;
    virtual void picture(size_t row) = 0;
    virtual void sound(size_t row) = 0;
};

/* The page's summary, of the set: its files, those passing, the
   samples played. nav: a line of links to the set's other pages
   (markup), "" for none. */
struct PageHead {
    size_t files = 0, passing = 0;
    uint64_t samples = 0;
    std::string nav;
};

/* The picture's envelope of n samples on the 16-bit scale: for each of
   min(n, kPageColumns) columns the lowest and the highest sample, each as
   the index of a decoded A-law value (the one at or below the lowest, the
   one at or above the highest), so a .WVE file's peak is drawn exactly
   and another's within one A-law step. */
std::vector<uint8_t> envelopeOf(const int16_t *s, size_t n);

/* The page of rows 0 .. n-1, each given by row(i) once, in order. */
void writePage(const PageHead &head, size_t n, const std::function<PageRow(size_t)> &row, PageSink &sink);

/* A whole page in memory, of rows that hold their sound. */
std::string reportPage(const std::vector<PageRow> &rows);

}  // namespace wvetool

#endif
