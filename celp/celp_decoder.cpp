/*
 * Decodes one frame into 8-bit samples: each subframe's excitation runs through the all-pole
 * synthesis filter, is scaled by 4 and band-limited. Predictor history, excitation and filter
 * memory carry over between calls, so one decoder serves one stream, in order.
 */
#include "celp/celp_decoder.h"

#include <cmath>

namespace varkel::celp {

std::uint8_t OutputSample(double z) {
  // Converting NaN to int is undefined, so it becomes the midpoint. The limits below map 8191 to
  // 255 and -8192 to 0.
  if (std::isnan(z)) return 128;
  if (z > 8191.0) z = 8191.0;
  if (z < -8192.0) z = -8192.0;
  const int v = static_cast<int>(RoundHalfUp(z));
  return static_cast<std::uint8_t>((v >> 6) + 128);
}

void CelpDecoder::Decode(const celpcode& frame, DecodedFrame& out) {
  const FrameFields fields = UnpackFrame(frame);  // the marker is not checked
  state_.NextFrame(fields.q);
  auto& y = synthesis_;
  for (int s = 0; s < kSubframes; ++s) {
    const Predictor a = SubframeCoefficients(state_.k_prev, state_.k_cur, s);
    SubframeVector e;
    BuildExcitation(fields.sub[s], state_.history, e);
    SubframeVector scaled;
    for (int n = 0; n < kSubframeLength; ++n) {
      double acc = a[1] * y[0];
      for (int j = 2; j <= kOrder; ++j) acc += a[j] * y[j - 1];
      const double yn = e[n] - acc;
      // Shifts from the oldest end, so no past output is overwritten before it has moved; y[0] is
      // the newest.
      for (int j = kOrder - 1; j > 0; --j) y[j] = y[j - 1];
      y[0] = yn;
      scaled[n] = 4.0 * yn;  // the encoder divided its target by 4
    }
    filter_.Run(scaled.data(), scaled.data(), kSubframeLength);
    for (int n = 0; n < kSubframeLength; ++n) out[s * kSubframeLength + n] = OutputSample(scaled[n]);
  }
}

}  // namespace varkel::celp
