// The CELP decoder: one 24-byte frame in, 192 unsigned 8-bit samples out
// (128 = silence). It knows nothing of files.
#pragma once

#include <array>
#include <cstdint>

#include "celp/celp_coder.h"

namespace varkel::celp {

using DecodedFrame = std::array<std::uint8_t, kFrameSamples>;

class CelpDecoder {
 public:
  void Decode(const celpcode& frame, DecodedFrame& out);

 private:
  CoderState state_;
  std::array<double, kOrder> synthesis_{};  // y[n-1] .. y[n-10]
  band_filter filter_;
};

// The output limiter: z to -8192..8191, rounded, then the top 8 bits of the
// 14-bit value as an unsigned sample. A NaN (only from streams no encoder
// makes) gives silence.
std::uint8_t OutputSample(double z);

}  // namespace varkel::celp
