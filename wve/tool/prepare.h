/* Preparing a prompt in convert, at 8000 Hz before the A-law step: the
   DC removal of --level, the high-pass, the trim to the speech and the
   level with its true-peak limiter, in that order. The trim and the level
   need the whole input measured first: a first pass over it, then the
   conversion's own. Between them the level's gain is tried on what would
   be written, from the first pass's samples kept aside. */
#ifndef WVE_PREPARE_H
#define WVE_PREPARE_H

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/meter.h"
#include "core/trim.h"
#include "input.h"
#include "options.h"

namespace wvecore {
class DcBlocker;
class HighPass;
class Limiter;
class Trimmer;
}  // namespace wvecore

namespace wvetool {

struct ShapeOptions {
    double highpass = 0;                 /* Hz; 0: none */
    bool trim = false;
    double lead = 0.25, tail = 0.5;      /* seconds kept around the speech */
    bool level = false;
    double target = 0, peak = -1.0;      /* dB of full scale */
    bool any() const { return highpass > 0 || trim || level; }
};

/* The most the limiter may take off a peak: the gain of --level never
   lifts a sample further than this above --peak before the limiter. */
constexpr double kLimiterTakesDb = 12;

/* The option specs convert takes for these. */
extern const std::vector<OptSpec> kShapeSpecs;

/* Reads --highpass, --trim, --lead, --tail, --level and --peak from a
   (gain, exact: whether --gain and --exact are given, which --level
   refuses); kGoOn, or the usage error's exit code. */
int parseShapeOptions(const Args &a, bool gain, bool exact, ShapeOptions &o);

/* What the preparation found and did, for the line per file. */
struct Shaped {
    bool leveled = false, found = false;   /* found: the input has an active level */
    double levelDb = 0, gainDb = 0;         /* the written file's level, the gain */
    bool held = false;                      /* the target needs more than kLimiterTakesDb */
    double targetDb = 0;
    uint64_t limited = 0;
    bool trimmed = false;
    uint64_t kept = 0;                      /* samples after the trim */
};

/* The preparation as a step between the resampler and the A-law step. */
class Shaper {
public:
    using Take = std::function<bool(const float *, size_t)>;
    Shaper();
    ~Shaper();

    /* Measures in when the options need it (the first pass) and puts it
       back at its start. */
    bool start(Input &in, const ShapeOptions &o, std::string &err);
    /* The next samples; what comes out goes to take. */
    bool feed(const float *v, size_t n, const Take &take);
    /* The samples still held, and the silence the trim adds at the end. */
    bool finish(const Take &take);

    Shaped summary;

private:
    class Kept;
    bool findGain(const Kept &kept, const wvecore::Levels &in, std::string &err);
    void arm(double gainDb);
    const float *filtered(const float *v, size_t n);
    bool cutAndLevel(const float *v, size_t n, const Take &take);
    bool leveled(const float *v, size_t n, const Take &take);
    bool silence(uint64_t n, const Take &take);

    ShapeOptions opt;
    std::unique_ptr<wvecore::DcBlocker> dc;
    double dcFrom = 0;                   /* the value the input starts at */
    std::unique_ptr<wvecore::HighPass> hp;
    std::unique_ptr<wvecore::Trimmer> trimmer;
    std::unique_ptr<wvecore::Limiter> limiter;
    bool cutting = false;                /* cut, of inputSamples, applies */
    wvecore::Cut cut;
    uint64_t inputSamples = 0;
    uint64_t padBefore = 0, padAfter = 0;
    float gain = 1;
    std::vector<float> work, cutOut, out;
};

}  // namespace wvetool

#endif
