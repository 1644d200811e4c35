/* Flattened peaks: the tops that clipping leaves in a sound, found
   wherever the clipping happened and whatever gain came after it.

   The sound is cut into humps (runs of samples of one sign). A hump is
   flat when at least 5 of its samples lie within 2.5 dB of its largest
   (its top) and those are at least 80% of the samples within 12 dB of it:
   it rises and falls steeply and stays up in between, where a sine's hump
   has 55% and the rounded peaks of speech less. A clipped plateau keeps
   that shape through a resampler's ringing and the A-law step's coarse
   levels near a .WVE file's peak (64 apart on the +-2048 scale), which
   make equal neighbours of a rounded peak, not a flat hump. A hump's level
   is the median of its top, so that a resampler's overshoot does not move
   it.

   Some clean speech has flat humps too (voiced fricatives), but never
   many at one level near its loudest: what clipping leaves is a cluster
   of them at the clipping level, which is where the sound's loudest humps
   are. So flattened peaks are counted when at least kMinPeaks flat humps
   lie within 1 dB of each other, no more than 3 dB below the level of the
   sound's third-loudest hump; then every flat hump within those 3 dB
   counts. Humps whose largest sample is below -40 dBFS are not looked at
   (the A-law step's levels are too coarse there to tell a shape). A
   marginal case, a few flattened peaks or plateaus shorter than 5
   samples, is missed rather than a clean prompt called clipped.

   Fed in blocks; a hump longer than kMaxHump samples (a DC offset, a very
   low tone) is not looked at, so the memory is constant. */
#ifndef WVECORE_FLATPEAKS_H
#define WVECORE_FLATPEAKS_H

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace wvecore {

class FlatPeaks {
public:
    /* One flat hump's top: samples [first, end) of the stream (from its
       first sample within 2.5 dB of its largest to its last), its level
       in bins (kBinDb each, bin 0 at +20 dB, higher bins lower). */
    struct Top {
        uint64_t first, end;
        int bin;
    };
    struct Result {
        uint64_t peaks = 0;     /* flattened peaks counted; 0: none, the sound is not clipped by their measure */
        uint64_t samples = 0;   /* their top samples that are not clipped already */
        int lowestBin = 0;      /* a Top counts, when peaks is not 0, if its bin is at most this */
    };

    /* Which samples are clipped already: those the A-law step clips
       (a sound before the step), or those of a .WVE file's bytes at full
       scale (its decoded sound; clip.h's alawAtFullScale). */
    enum class Clipped { kByStep, kAtFullScale };

    /* Every flat hump's top is also appended to tops when it is given
       (a caller that keeps the whole sound anyway). */
    explicit FlatPeaks(Clipped rule = Clipped::kByStep, std::vector<Top> *tops = nullptr);

    /* Samples on a scale where full scale is 1. */
    void feed(const float *x, size_t n);
    Result finish();

    static constexpr size_t kMaxHump = 4096;
    static constexpr double kBinDb = 0.1;
    static constexpr uint64_t kMinPeaks = 5;
    static constexpr int kBins = 600;   /* +20 dB down to -40 dB */

    /* The bin of a hump of level v (> 0): floor((20 - 20 log10 v) /
       kBinDb), within 0 .. kBins - 1. */
    static int bin(float v);

private:
    void endHump();

    Clipped rule;
    std::vector<Top> *tops;
    /* |x| of the hump under way (humpLen of them); its top, for the median
       (kMaxHump each, left as they are made, not cleared). */
    std::unique_ptr<float[]> hump, top;
    size_t humpLen = 0;
    float humpMax = 0;              /* the largest of them */
    uint64_t humpStart = 0, n = 0;
    int sign = 0;                   /* of the hump under way; 0: none */
    bool tooLong = false;
    uint64_t all[kBins] = {}, flat[kBins] = {}, samples[kBins] = {}, clipped[kBins] = {};
};

}  // namespace wvecore

#endif
