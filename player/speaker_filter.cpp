#include "player/speaker_filter.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

namespace varkel {

double SpeakerFilter::CornerFrequency(int level) {
  // Roughly even steps on a log scale from telephone bandwidth down to a
  // muffled speaker in a closed case.
  static constexpr std::array<double, kMaxSpeakerFilter + 1> kCorner = {0,    3400, 2600, 2000,
                                                                        1500, 1100, 800,  550};
  return kCorner[std::clamp(level, 0, kMaxSpeakerFilter)];
}

void SpeakerFilter::SetRate(unsigned rate) {
  double corner = CornerFrequency(level_);
  if (corner <= 0 || rate == 0) {
    coefficient_ = 1;
    return;
  }
  coefficient_ = 1 - std::exp(-2 * std::numbers::pi * corner / rate);
}

void SpeakerFilter::Apply(std::span<std::uint8_t> samples) {
  if (level_ <= 0) return;
  for (std::uint8_t& s : samples) {
    stage1_ += coefficient_ * (s - stage1_);
    stage2_ += coefficient_ * (stage1_ - stage2_);
    s = static_cast<std::uint8_t>(std::clamp(std::lround(stage2_), 0L, 255L));
  }
}

}  // namespace varkel
