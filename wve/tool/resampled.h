/* An input's sound as convert encodes it: the channels mixed down to one
   and resampled to 8000 Hz with libsoxr, full scale 1 (a .WVE file's
   decoded samples as they are). The one reading of a sound file's
   samples, for convert and for every command that measures what convert
   makes. */
#ifndef WVE_RESAMPLED_H
#define WVE_RESAMPLED_H

#include <cstdint>
#include <functional>
#include <string>

#include "input.h"

namespace wvetool {

/* A floating-point sample of a greater magnitude than this (60 dB above
   full scale) is no recorded sound: it is made full scale of its sign,
   as an infinite one is. */
constexpr float kWildSample = 1000.0f;

/* What a reading met besides the samples: the frames read, and the
   input samples that were not numbers (made 0), the infinite ones and
   the finite ones beyond kWildSample (made full scale of their sign),
   each counted before the mixdown. */
struct ReadCounts {
    uint64_t frames = 0, nans = 0, infinities = 0, wild = 0;
};

/* Hands every block of the input's 8000 Hz samples to take, from where
   the input stands to its end; false with err when the input cannot be
   read (libsndfile's error state is asked after every read, and a file
   whose frame count is exact must give all its frames) or resampled, or
   take says so (take sets err then). */
bool readResampled(Input &in, const std::function<bool(const float *, size_t)> &take, ReadCounts &counts,
                   std::string &err);

/* Why in is not read as it stands: a WAV file whose data ends before
   the length its chunk declares. False when it is not truncated. */
bool truncation(const Input &in, std::string &why);

/* Puts the input back at its start for a second pass. */
bool rewind(Input &in, std::string &err);

}  // namespace wvetool

#endif
