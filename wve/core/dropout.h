/* Dropouts: stretches inside the speech where the sound stops abruptly.
   The stream is looked at in frames of 1 ms. A stretch begins at a frame
   that is digital silence (every sample the same small value: zeros, or a
   .WVE file's idle byte decoded) or lies more than kFallDb below the level
   of the kEdgeMs before it, and lasts while its frames do (within 10 dB); the level of
   the kEdgeMs after it is its other edge. Once the active level is known,
   a stretch inside the speech whose two edges both lie within kNearDb of
   it is a dropout. Speech that pauses by itself decays into the pause and
   rises out of it, so the edges of a natural pause lie far below the
   active level even where the pause is of exact zeros (text-to-speech
   decays by 40 dB and more in the last milliseconds before its zeros);
   the edges are short for that reason. Stretches shorter than kMinMs are
   the waveform's own quiet moments. Fed in blocks; at
   most kKept stretches are kept (those with the lowest edges give way),
   so a stream of any length needs constant memory. */
#ifndef WVECORE_DROPOUT_H
#define WVECORE_DROPOUT_H

#include <cstddef>
#include <cstdint>
#include <vector>

namespace wvecore {

struct Dropout {
    uint64_t first = 0, end = 0;   /* samples [first, end) of the stream */
};

class DropoutDetector {
public:
    explicit DropoutDetector(double rate = 8000);

    void feed(const float *x, size_t n);
    /* The dropouts of everything fed, in order, given the stream's active
       level (dB of full scale) and its speech's first and last sample. */
    std::vector<Dropout> finish(double activeDb, uint64_t speechFirst, uint64_t speechLast);

    static constexpr double kFallDb = 30;
    static constexpr double kNearDb = 10;
    static constexpr int kEdgeMs = 2;
    static constexpr int kMinMs = 10;   /* shorter stretches are the waveform's own */
    static constexpr size_t kKept = 256;

private:
    struct Stretch {
        uint64_t first, end;
        double entry, exit;   /* mean squares of the edges */
    };
    void frame();
    void keep(const Stretch &s);

    size_t frameLen;
    double acc = 0;          /* the frame's sum of squares so far */
    float firstValue = 0;    /* the frame's first sample */
    bool flat = true;        /* every sample of the frame so far equals its first */
    size_t inFrame = 0;
    uint64_t n = 0;
    double ring[kEdgeMs] = {};   /* the last frames' sums of squares */
    unsigned ringAt = 0, ringFill = 0;
    bool open = false;       /* a stretch goes on */
    Stretch cur{};
    double threshold = 0;    /* the open stretch's frames lie below this */
    bool pending = false;    /* a stretch ended; its exit edge is being measured */
    unsigned pendingFrames = 0;
    double pendingSum = 0;
    Stretch done{};
    std::vector<Stretch> kept;
};

}  // namespace wvecore

#endif
