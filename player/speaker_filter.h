// The dull sound of the PC's little speaker, imitated by a low-pass filter.
#pragma once

#include <cstdint>
#include <span>

namespace varkel {

constexpr int kMaxSpeakerFilter = 7;

// Level 0 passes the samples unchanged; levels 1 to 7 cut ever lower
// frequencies, through two one-pole stages (12 dB per octave). The state
// carries over from one call to the next, so a sound split into pieces is
// filtered as one.
class SpeakerFilter {
 public:
  explicit SpeakerFilter(int level = 0) : level_(level) {}
  int Level() const { return level_; }

  // The rate of the samples that follow; the state is kept.
  void SetRate(unsigned rate);
  void Apply(std::span<std::uint8_t> samples);

  // The corner frequency of a level, in Hz; 0 for level 0.
  static double CornerFrequency(int level);

 private:
  int level_;
  double coefficient_ = 1;
  double stage1_ = 128, stage2_ = 128;  // starting at the silence level: no click
};

}  // namespace varkel
