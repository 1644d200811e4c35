/*
 * Reads an input in blocks of up to 4096 frames, averages the channels to one, and passes the
 * samples through soxr to a callback at 8000 Hz. The resampler is kept between inputs and holds
 * stream state, so it is cleared before each pass. A pass starts where the input stands, so a
 * second one needs rewind first.
 */
#include "resampled.h"

#include <soxr.h>

#include <vector>

namespace wvetool {

namespace {

/* One resampler for a run's inputs of one rate, cleared for each: its
   filter is made once (a fresh one gives the same samples). */
struct Cached {
    soxr_t rs = nullptr;
    int rate = 0;
    ~Cached() { soxr_delete(rs); }
} cached;

soxr_t resampler(int rate, std::string &err)
{
    if (cached.rs && cached.rate == rate) {
        // Clearing drops the previous input's samples but keeps the setup; if it fails, a new
        // resampler is made below.
        soxr_error_t e = soxr_clear(cached.rs);
        if (!e)
            return cached.rs;
    }
    soxr_delete(cached.rs);
    cached.rs = nullptr;
    soxr_error_t e;
    soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT32_I, SOXR_FLOAT32_I);
    soxr_quality_spec_t q = soxr_quality_spec(SOXR_HQ, 0);
    cached.rs = soxr_create(rate, 8000, 1, &e, &io, &q, nullptr);
    if (!cached.rs)
        err = std::string("cannot resample: ") + e;
    cached.rate = rate;
    return cached.rs;
}

}  // namespace

bool readResampled(Input &in, const std::function<bool(const float *, size_t)> &take, std::string &err)
{
    const int ch = in.info.channels;
    soxr_t rs = resampler(in.info.samplerate, err);
    if (!rs)
        return false;
    const size_t kFrames = 4096;
    std::vector<float> frames(kFrames * (size_t)ch), mono(kFrames);
    // Output room for one block plus a margin: at 44100 Hz, 743 + 4096 = 4839 samples.
    const size_t olen = (size_t)(kFrames * 8000.0 / in.info.samplerate) + 4096;
    std::vector<float> res(olen);
    bool more = true;
    while (more) {
        sf_count_t n = sf_readf_float(in.sf, frames.data(), (sf_count_t)kFrames);
        const float *src = frames.data();
        if (n > 0 && ch > 1) {   /* the same sum and division as convert's */
            for (sf_count_t i = 0; i < n; i++) {
                float s = 0;
                for (int c = 0; c < ch; c++)
                    s += frames[(size_t)i * ch + c];
                mono[(size_t)i] = s / (float)ch;
            }
            src = mono.data();
        }
        if (n <= 0) {
            // A null input tells soxr the sound has ended, so it gives out the samples its filter
            // still holds.
            src = nullptr;
            n = 0;
            more = false;
        }
        size_t left = (size_t)n;
        do {
            size_t idone = 0, odone = 0;
            soxr_error_t e = soxr_process(rs, src, left, &idone, res.data(), olen, &odone);
            if (e) {
                err = std::string("cannot resample: ") + e;
                return false;
            }
            if (odone && !take(res.data(), odone))
                return false;
            if (src)
                src += idone;
            left -= idone;
            // While draining, left stays 0, so only a call that yields nothing ends the loop.
            if (!more && odone == 0)
                break;
        } while (left || !more);
    }
    // A read error also looks like the end above, so take may already have had samples when this
    // returns false.
    if (sf_error(in.sf) != SF_ERR_NO_ERROR) {
        err = std::string("cannot read: ") + sf_strerror(in.sf);
        return false;
    }
    return true;
}

bool rewind(Input &in, std::string &err)
{
    if (sf_seek(in.sf, 0, SEEK_SET) != 0) {
        err = "cannot read the input a second time (it does not seek)";
        return false;
    }
    return true;
}

}  // namespace wvetool
