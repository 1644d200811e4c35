/* The energy of a stream in three bands of its spectrum, for the figures
   of what lies outside the speech band: the band edge (from 3400 Hz to
   half the rate, where a source decimated without an anti-alias filter
   puts its folded sibilants) and the rumble (below 200 Hz), each against
   the speech band, 300 .. 3400 Hz. The spectrum is that of frames of 512
   samples, half of each the next one's, under a Hann window, each frame's
   windowed mean taken out first, so that a DC offset counts in none of the
   bands. A bin stands for the frequencies within half a bin of its centre
   and gives each band the part of them that lies in it. Fed in blocks;
   constant memory. */
#ifndef WVECORE_BANDS_H
#define WVECORE_BANDS_H

#include <cstddef>
#include <cstdint>

namespace wvecore {

struct BandEnergies {
    double rumble = 0, speech = 0, edge = 0;   /* the energies, on one (arbitrary) scale */
    /* The edge and the rumble in dB relative to the speech band; valid
       when speech is above 0, and kFloorDb at least. */
    double edgeDb() const;
    double rumbleDb() const;

    static constexpr double kFloorDb = -120;
};

class BandMeter {
public:
    explicit BandMeter(double rate = 8000);

    void feed(const float *x, size_t n);
    /* The energies of everything fed (once, at the end). A stream shorter than a frame is one
       frame, padded with zeros after its window. */
    BandEnergies finish();

    static constexpr double kRumbleHz = 200, kSpeechLowHz = 300, kSpeechHighHz = 3400;
    static constexpr size_t kFrame = 512, kHop = kFrame / 2;

private:
    void frame();

    double share[3][kFrame / 2 + 1];   /* of each bin's power, the part in the rumble, the speech band, the edge */
    float buf[kFrame];      /* the last kFrame samples, in order from buf[0] */
    size_t fill = 0;        /* samples in buf */
    size_t sinceFrame = 0;  /* samples fed since the last frame was taken */
    uint64_t frames = 0;
    BandEnergies sum;
};

}  // namespace wvecore

#endif
