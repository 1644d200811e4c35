/* The report page: one self-contained HTML page showing a set of sound
   files, their figures and verdicts, a picture of each and a player. */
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

/* The whole page; rows in their order. */
std::string reportPage(const std::vector<PageRow> &rows);

}  // namespace wvetool

#endif
