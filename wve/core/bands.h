/* The energy of a stream in three bands of its spectrum, for the figures
   of what lies outside the speech band: the band edge (from 3400 Hz to
   half the rate, where a source decimated without an anti-alias filter
   puts its folded sibilants) and the rumble (below 200 Hz), each against
   the speech band, 300 .. 3400 Hz. The spectrum is that of frames of 512
   samples, one after another, under a Hann window (so that a bin's leakage
   is far below the figures at the bands' distance), each frame's windowed
   mean taken out first, so that a DC offset counts in none of the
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
    /* The energies of everything fed (once, at the end). What is left
       after the last whole frame, or a stream shorter than one, is a
       frame of its own, under a window as long as it is, padded with
       zeros. */
    BandEnergies finish();

    static constexpr double kRumbleHz = 200, kSpeechLowHz = 300, kSpeechHighHz = 3400;
    static constexpr size_t kFrame = 512;

private:
    void frame();

    double share[3][kFrame / 2 + 1];   /* of each bin's power, the part in the rumble, the speech band, the edge */
    size_t from[3], to[3];             /* the bins [from, to) of each */
    float buf[kFrame];      /* the frame under way */
    size_t fill = 0;        /* samples in buf */
    BandEnergies sum;
};

}  // namespace wvecore

#endif
