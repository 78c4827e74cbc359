// The CELP analysis-by-synthesis encoder: 8-bit unsigned samples in, one
// 24-byte frame per 192 samples out. It knows nothing of files.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>

#include "celp/celp_coder.h"

namespace varkel::celp {

class CelpEncoder {
 public:
  using FrameSink = std::function<void(const celpcode&)>;

  explicit CelpEncoder(FrameSink sink);

  // Codes the samples in order; frames go to the sink as they complete.
  // Samples that do not complete a frame wait for the next call.
  // With a volume other than 10, each sample u is first scaled to
  // u * volume / 10, truncated, and may then exceed 255.
  void Push(const std::uint8_t* samples, std::size_t n, int volume = 10);

  std::uint64_t Samples() const { return count_; }
  std::uint64_t Frames() const { return frames_; }

  // Frames are coded after samples 480, 672, 864, ...; an input of n samples
  // gives this many frames.
  static std::uint64_t FramesFor(std::uint64_t n) { return n <= 480 ? 0 : (n - 481) / 192 + 1; }

 private:
  static constexpr int kRing = 2 * kFrameSamples;  // analysis buffer, 384
  static constexpr int kRingOffset = 288;          // sample n sits at (n + 288) mod 384

  void TakeFiltered(double filtered);
  void CodeFrame();
  SubframeFields CodeSubframe(int s, const double* x);

  FrameSink sink_;
  band_filter filter_;
  std::array<double, kRing> ring_{};
  std::uint64_t count_ = 0;   // filtered samples stored
  std::uint64_t frames_ = 0;  // frames coded
  bool secondHalf_ = false;  // half selector of the analysis window
  std::array<double, kOrder + 1> targetLine_{};  // d[0..10]
  CoderState state_;
};

// Reflection coefficients of one 192-sample analysis window: plain
// autocorrelation and Durbin recursion, limited to +-0.99999 and quantised to
// q_i = round(64 k_i) within -63..63. Exposed for tests.
std::array<int, kOrder> AnalyseWindow(const double* w);

}  // namespace varkel::celp
