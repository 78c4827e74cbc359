// The routines that the CELP encoder and decoder share and must carry out
// identically: the encoder rebuilds the decoder's excitation to keep its own
// history in step. All signal arithmetic is double precision, each sum formed
// over its index upward from 0, so the bytes do not depend on the build.
#pragma once

#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>

#include "celp/band_filter_taps.h"
#include "celp/celp_frame.h"
#include "celp/code_basis.h"
#include "celp/code_gain_table.h"
#include "celp/pitch_gain_table.h"

namespace varkel::celp {

inline constexpr int kHistoryLength = kMaxLag;  // 147 past excitation samples

using GainTable = std::array<std::int32_t, kGainLevels>;
using Reflections = std::array<double, kOrder>;       // k_1 .. k_10 at [0..9]
using Predictor = std::array<double, kOrder + 1>;     // a_0 .. a_10
using SubframeVector = std::array<double, kSubframeLength>;

// Index of the table entry nearest to value (in table units); ties go to the
// higher entry, values outside the table to its ends.
int QuantiseGain(std::int32_t value, const GainTable& table);

// a_0..a_10 for subframe s (0..3): interpolated reflection coefficients,
// step-up recursion, bandwidth widening by 0.90625 per order.
Predictor SubframeCoefficients(const Reflections& k_prev, const Reflections& k_cur, int s);

// The last 147 excitation samples; At(i) is u[-i], i = 1 (newest) .. 147.
class ExcitationHistory {
 public:
  double At(int i) const { return u_[kHistoryLength - i]; }
  // Oldest first: Data()[0] is u[-147], Data()[146] is u[-1].
  const double* Data() const { return u_.data(); }
  // The 48 new samples become the newest (u[-1] = e[47]).
  void Push(const SubframeVector& e);

 private:
  std::array<double, kHistoryLength> u_{};
};

// Adaptive-codebook vector for lag T (20..147): the history from T samples
// back, repeated with period T when T is shorter than the subframe.
void AdaptiveVector(const ExcitationHistory& history, int lag, SubframeVector& v);

// Signed sum of the 11 basis vectors; bit (10 - b) of index set means plus.
void Codevector(std::uint32_t index, SubframeVector& c);

inline double PitchGain(std::uint32_t index) { return pitch_gain_table[index] / kPitchGainUnit; }
inline double CodeGain(std::uint32_t index) { return code_gain_table[index] / kCodeGainUnit; }

// Rounding of the coder: halves go up, also below zero (-2.5 gives -2).
inline double RoundHalfUp(double x) { return std::floor(x + 0.5); }

// Excitation of one subframe from its fields; the history is updated.
void BuildExcitation(const SubframeFields& fields, ExcitationHistory& history, SubframeVector& e);

// The 46-tap band-limiting filter with its own delay line, zero at start.
class band_filter {
 public:
  double operator()(double x);
  // Filters n samples; in and out may be the same array.
  void Run(const double* in, double* out, std::size_t n);

 private:
  static constexpr std::size_t kPast = kBandFilterTaps - 1;
  static constexpr std::size_t kChunk = 256;
  // [0, kPast) holds the last 45 inputs, oldest first; new inputs follow.
  std::array<double, kPast + kChunk> line_{};
};

// State that encoder and decoder keep alike for one file.
struct CoderState {
  Reflections k_prev{};
  Reflections k_cur{};
  ExcitationHistory history;

  // A new frame: k_prev takes k_cur, k_cur the frame's q_i / 64.
  void NextFrame(const std::array<int, kOrder>& q);
};

}  // namespace varkel::celp
