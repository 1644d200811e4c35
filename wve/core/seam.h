/* The loop seam: where a sound played again and again meets itself, its
   end followed by the silence between playings (if any) and then its
   start. Each joint (end to start, or end to the silence and the silence
   to the start) is judged by how far the samples after it lie from what
   the sound before it predicts: a second-order linear predictor fitted
   (least squares) to the kWindowMs at each end, so that a tone of whole
   cycles is predicted across the joint and a fade into and out of the
   joint meets nothing to jump from. The seam is the largest error at a
   joint over the two samples after it (the one after it where the joint
   is into or out of silence), in dB relative to the local peak
   (the peak of those windows). A run of idle values that ends the
   stream (a .WVE file's fill after its sound, or a WAV file's trailing
   digital silence) plays as silence: it joins the silence between the
   end and the start, and the end window is the sound before it. Only the
   ends are kept: constant memory. */
#ifndef WVECORE_SEAM_H
#define WVECORE_SEAM_H

#include <cstddef>
#include <cstdint>
#include <vector>

namespace wvecore {

class LoopSeam {
public:
    explicit LoopSeam(double rate = 8000);

    void feed(const float *x, size_t n);
    /* The seam in dB of the local peak with silence samples of the value
       idle between the end and the start; kQuietDb when the ends are
       digital silence or nothing was fed. */
    double finish(uint64_t silence, float idle) const;

    static constexpr int kWindowMs = 20;
    static constexpr double kQuietDb = -120;
    /* A value at most this far from zero is idle: zeros, the A-law bytes
       nearest zero decoded (+-8 of 32768, the idle byte one of them), or
       the least steps of a PCM file's silence. */
    static constexpr float kIdle = 16.0f / 32768;

private:
    void push(float v);

    size_t win;
    std::vector<float> head, tail;   /* the first win samples; the last win before the idle run (a ring) */
    size_t tailAt = 0;
    uint64_t tailN = 0;   /* samples pushed into the tail */
    uint64_t n = 0;
    /* The idle run that ends the stream so far: its length, its first two
       values and its last win (a ring). */
    uint64_t run = 0;
    float runFirst[2] = {};
    std::vector<float> quiet;
    size_t quietAt = 0;
};

}  // namespace wvecore

#endif
