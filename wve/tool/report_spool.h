/* The report's spool: what each row of the page carries of its sound
   (its picture and its sound, encoded for the page) written to a file of
   no name as the row is measured, by whichever thread measures it, and
   copied into the pages when they are put together at the end; so that
   the run holds the set's figures, not its sound. */
#ifndef WVE_REPORT_SPOOL_H
#define WVE_REPORT_SPOOL_H

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "output.h"

namespace wvetool {

/* Where a piece is in the spool. */
struct SpoolPiece {
    uint64_t at = 0, size = 0;
};

class Spool {
public:
    Spool() = default;
    Spool(const Spool &) = delete;
    Spool &operator=(const Spool &) = delete;
    ~Spool();

    /* Makes the spool beside out (Output::unnamedBeside); false with err. */
    bool open(const Output &out, std::string &err);
    /* Writes a and then b at a place of their own, from any thread;
       false with err when the write fails. */
    bool put(const std::string &a, const std::string &b, SpoolPiece &piece, std::string &err);

private:
    friend class PageBuffer;
    int fd = -1;
    std::atomic<uint64_t> end{0};
};

/* A page written to its output through a buffer, its text and the
   spool's pieces in order: few writes however many small pieces. The
   first error is kept, and what follows it is not written. */
class PageBuffer {
public:
    explicit PageBuffer(Output &out) : out(out), buf(kSize) {}
    void add(const std::string &text) { add(text.data(), text.size()); }
    void add(const char *p, size_t n);
    void add(const Spool &spool, const SpoolPiece &piece);
    /* Writes out what is buffered and finishes the output; false with err. */
    bool finish(std::string &err);

private:
    static constexpr size_t kSize = 1 << 18;
    Output &out;
    std::vector<char> buf;
    size_t used = 0;
    std::string failed;
    bool flush();
};

}  // namespace wvetool

#endif
