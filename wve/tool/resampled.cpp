#include "resampled.h"
#include "wvefile.h"
#include "input.h"

#include <soxr.h>

#include <cmath>
#include <vector>

namespace wvetool {

namespace {

/* One resampler for a thread's inputs of one rate, cleared for each (a
   cleared one gives the samples a fresh one does). libsoxr makes its
   filters again after a clear, as for a new one, so this saves little of
   the set-up; a resampler that has been flushed takes no more input. */
struct Cached {
    soxr_t rs = nullptr;
    int rate = 0;
    ~Cached() { soxr_delete(rs); }
};
thread_local Cached cached;

soxr_t resampler(int rate, std::string &err)
{
    if (cached.rs && cached.rate == rate) {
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

bool readResampled(Input &in, const std::function<bool(const float *, size_t)> &take, ReadCounts &counts,
                   std::string &err)
{
    if (in.isWve())   /* 8000 Hz already, decoded by the core */
        return in.readDecoded(take, counts.frames, err);
    const int ch = in.info.channels;
    soxr_t rs = resampler(in.info.samplerate, err);
    if (!rs)
        return false;
    const size_t kFrames = 4096;
    std::vector<float> frames(kFrames * (size_t)ch), mono(kFrames);
    /* Room for what kFrames input frames make at the lowest input rate
       libsndfile gives, and the resampler's flush. */
    const size_t olen = (size_t)(kFrames * 8000.0 / in.info.samplerate) + 4096;
    std::vector<float> res(olen);
    const int sub = in.info.format & SF_FORMAT_SUBMASK;
    const bool floats = sub == SF_FORMAT_FLOAT || sub == SF_FORMAT_DOUBLE;
    bool more = true;
    while (more) {
        sf_count_t n = sf_readf_float(in.sf, frames.data(), (sf_count_t)kFrames);
        if (in.failed(err))
            return false;
        if (n > 0)
            counts.frames += (uint64_t)n;
        /* Before the resampler, which would spread one of them over
           every output sample it reaches. */
        if (n > 0 && floats)
            for (size_t i = 0; i < (size_t)n * (size_t)ch; i++) {
                float &x = frames[i];
                if (std::isnan(x)) {
                    x = 0;
                    counts.nans++;
                } else if (std::isinf(x)) {
                    x = x > 0 ? 1.0f : -1.0f;
                    counts.infinities++;
                } else if (std::fabs(x) > kWildSample) {
                    x = x > 0 ? 1.0f : -1.0f;
                    counts.wild++;
                }
            }
        const float *src = frames.data();
        if (n > 0 && ch > 1) {
            for (sf_count_t i = 0; i < n; i++) {
                float s = 0;
                for (int c = 0; c < ch; c++)
                    s += frames[(size_t)i * ch + c];
                mono[(size_t)i] = s / (float)ch;
            }
            src = mono.data();
        }
        if (n <= 0) {   /* the end: the resampler gives what it holds */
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
            if (!more && odone == 0)
                break;
        } while (left || !more);
    }
    if (in.exactCount() && counts.frames < (uint64_t)in.info.frames) {
        err = problemText(FileProblem::DataEnds, std::to_string(counts.frames),
                          std::to_string((uint64_t)in.info.frames) + " frames");
        return false;
    }
    return true;
}

bool truncation(const Input &in, std::string &why)
{
    if (!in.truncated())
        return false;
    why = "truncated: data ends after " + std::to_string(in.presentBytes) + " of " +
          std::to_string(in.declaredBytes) + " bytes";
    return true;
}

bool rewind(Input &in, std::string &err)
{
    if (in.isWve()) {
        in.restartDecoded();
        return true;
    }
    if (sf_seek(in.sf, 0, SEEK_SET) != 0) {
        if (!in.failed(err))
            err = "cannot read the input a second time (it does not seek)";
        return false;
    }
    return true;
}

}  // namespace wvetool
