/* An input's sound as convert encodes it: the channels mixed down to one
   and resampled to 8000 Hz with libsoxr, full scale 1. */
#ifndef WVE_RESAMPLED_H
#define WVE_RESAMPLED_H

#include <functional>
#include <string>

#include "input.h"

namespace wvetool {

/* Hands every block of the input's 8000 Hz samples to take, from where
   the input stands to its end; false with err when the input cannot be
   read or resampled, or take says so (take sets err then). */
bool readResampled(Input &in, const std::function<bool(const float *, size_t)> &take, std::string &err);

/* Puts the input back at its start for a second pass. */
bool rewind(Input &in, std::string &err);

}  // namespace wvetool

#endif
