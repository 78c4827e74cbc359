#include "celp/celp_encoder.h"

#include <cmath>
#include <utility>

#include "celp/celp_kernels.h"
#include "celp/simd.h"

namespace varkel::celp {

namespace {

constexpr double kReflectionLimit = 0.99999;
constexpr int kMaxQ = 63;

int QuantiseReflection(double k) {
  if (k != k) return 0;  // only from an all-zero window
  const double q = std::floor(k * 64.0 + 0.5);
  if (q > kMaxQ) return kMaxQ;
  if (q < -kMaxQ) return -kMaxQ;
  return static_cast<int>(q);
}

// Energy E and correlation C with the target of the adaptive vector of every
// lag, each formed over n = 0..47 in order. Lags of 48 and above read the
// history directly, neighbouring lags in neighbouring lanes; the shorter,
// periodic ones are laid out lane by lane first.
void LagSums(const ExcitationHistory& history, const SubframeVector& t,
             std::array<double, kMaxLag + 1>& energy, std::array<double, kMaxLag + 1>& corr) {
  constexpr int kDirectLags = kMaxLag - kSubframeLength + 1;  // 147 .. 48
  constexpr int kPeriodicLags = kSubframeLength - kMinLag;    // 47 .. 20
  static_assert(kDirectLags % kLanes == 0 && kPeriodicLags % kLanes == 0);
  std::array<double, kMaxLag - kMinLag + 1> e, c;  // [i] is lag 147 - i

  // Lane j of group k holds lag 147 - 4k - j, whose v[n] is u[4k + j + n].
  LaneSums(history.Data(), 1, kLanes, kDirectLags / kLanes, t.data(), e.data(), c.data());

  constexpr int kGroups = kPeriodicLags / kLanes;
  alignas(32) std::array<double, kGroups * kSubframeLength * kLanes> periodic;
  for (int i = 0; i < kPeriodicLags; ++i) {
    SubframeVector v;
    AdaptiveVector(history, kSubframeLength - 1 - i, v);
    const int k = i / kLanes, j = i % kLanes;
    for (int n = 0; n < kSubframeLength; ++n) periodic[(k * kSubframeLength + n) * kLanes + j] = v[n];
  }
  LaneSums(periodic.data(), kLanes, kSubframeLength * kLanes, kGroups, t.data(),
           e.data() + kDirectLags, c.data() + kDirectLags);

  for (int i = 0; i <= kMaxLag - kMinLag; ++i) {
    energy[kMaxLag - i] = e[i];
    corr[kMaxLag - i] = c[i];
  }
}

}  // namespace

std::array<int, kOrder> AnalyseWindow(const double* w) {
  double r0 = w[0] * w[0];
  for (int n = 1; n < kFrameSamples; ++n) r0 += w[n] * w[n];
  std::array<double, kOrder + 1> r{};
  r[0] = 1.0;
  for (int i = 1; i <= kOrder; ++i) {
    double sum = w[0] * w[i];
    for (int n = 1; n < kFrameSamples - i; ++n) sum += w[n] * w[n + i];
    r[i] = sum / r0;
  }

  std::array<int, kOrder> q{};
  std::array<double, kOrder + 1> a{};
  double err = 1.0;
  for (int i = 1; i <= kOrder; ++i) {
    double acc = r[i];
    for (int j = 1; j < i; ++j) acc += a[j] * r[i - j];
    const double k = -acc / err;
    const std::array<double, kOrder + 1> old = a;
    a[i] = k;
    for (int j = 1; j < i; ++j) a[j] = old[j] + k * old[i - j];
    err = (1.0 - k * k) * err;
    // Only the kept value is limited; the recursion goes on with k itself.
    double kept = k;
    if (!(kept < 1.0) && kept == kept) kept = kReflectionLimit;
    if (!(kept > -1.0) && kept == kept) kept = -kReflectionLimit;
    q[i - 1] = QuantiseReflection(kept);
  }
  return q;
}

CelpEncoder::CelpEncoder(FrameSink sink) : sink_(std::move(sink)) {}

void CelpEncoder::Push(const std::uint8_t* samples, std::size_t n, int volume) {
  constexpr std::size_t kBlock = 256;
  double x[kBlock];
  while (n > 0) {
    const std::size_t m = n < kBlock ? n : kBlock;
    if (volume == 10) {
      for (std::size_t i = 0; i < m; ++i) x[i] = 64.0 * samples[i] - 8160.0;  // 64(u - 128) + 32
    } else {
      for (std::size_t i = 0; i < m; ++i) x[i] = 64.0 * (samples[i] * volume / 10) - 8160.0;
    }
    filter_.Run(x, x, m);
    for (std::size_t i = 0; i < m; ++i) TakeFiltered(x[i]);
    samples += m;
    n -= m;
  }
}

void CelpEncoder::TakeFiltered(double filtered) {
  const std::uint64_t n = count_++;
  ring_[(n + kRingOffset) % kRing] = filtered;
  if (n >= 480 && (n - 96) % kFrameSamples == 0) CodeFrame();
}

void CelpEncoder::CodeFrame() {
  const std::uint64_t m = frames_;
  FrameFields fields;
  // The half that starts with the newest sample, then the 191 samples from
  // 97 + 192m: the old encoder's window, kept for its bytes.
  fields.q = AnalyseWindow(ring_.data() + (secondHalf_ ? kFrameSamples : 0));
  secondHalf_ = !secondHalf_;
  state_.NextFrame(fields.q);
  for (int s = 0; s < kSubframes; ++s) {
    const std::uint64_t first = kFrameSamples * (m + 1) + kSubframeLength * s;
    fields.sub[s] = CodeSubframe(s, ring_.data() + (first + kRingOffset) % kRing);
  }
  celpcode frame;
  PackFrame(fields, frame);
  ++frames_;
  sink_(frame);
}

SubframeFields CelpEncoder::CodeSubframe(int s, const double* x) {
  const Predictor a = SubframeCoefficients(state_.k_prev, state_.k_cur, s);
  auto& d = targetLine_;

  // Inverse filter output for the previous input sample, over 4.
  SubframeVector t;
  for (int n = 0; n < kSubframeLength; ++n) {
    double acc = a[0] * d[0];
    for (int j = 1; j <= kOrder; ++j) acc += a[j] * d[j];
    t[n] = acc / 4.0;
    for (int j = kOrder; j > 0; --j) d[j] = d[j - 1];
    d[0] = x[n];
  }

  // Adaptive codebook: brute force over all lags, longest lag first; only a
  // strictly better score replaces the best.
  std::array<double, kMaxLag + 1> energy, corr;
  LagSums(state_.history, t, energy, corr);
  double best = -1.0;
  int lag = kMaxLag;
  for (int T = kMaxLag; T >= kMinLag; --T) {
    const double e = energy[T], c = corr[T];
    const double score = std::fabs(c) < 2.0 * e ? c * c / e : 2.0 * std::fabs(c);
    if (score > best) {
      best = score;
      lag = T;
    }
  }

  SubframeFields f;
  f.pitch_lag = static_cast<std::uint32_t>(lag - kMinLag);
  {
    const double e = energy[lag] < 1.0 ? 1.0 : energy[lag];
    double g = std::floor(corr[lag] / e * kPitchGainUnit + 0.5);
    if (g > 32767.0) g = 32767.0;
    if (g < -32768.0) g = -32768.0;
    f.pitch_gain = static_cast<std::uint32_t>(QuantiseGain(static_cast<std::int32_t>(g), pitch_gain_table));
  }
  SubframeVector v, p;
  AdaptiveVector(state_.history, lag, v);
  const double gp = PitchGain(f.pitch_gain);
  for (int n = 0; n < kSubframeLength; ++n) {
    p[n] = RoundHalfUp(v[n] * gp);
    t[n] -= p[n];
  }

  // Fixed codebook: each basis vector's sign on its own.
  std::uint32_t index = 0;
  for (int b = 0; b < kBasisVectors; ++b) {
    double sum = t[0] * code_basis[b][0];
    for (int n = 1; n < kSubframeLength; ++n) sum += t[n] * code_basis[b][n];
    index = (index << 1) | (sum >= 0.0 ? 1u : 0u);
  }
  f.code_index = index;
  SubframeVector c;
  Codevector(index, c);
  {
    double e = c[0] * c[0];
    double cr = c[0] * t[0];
    for (int n = 1; n < kSubframeLength; ++n) {
      e += c[n] * c[n];
      cr += c[n] * t[n];
    }
    double g = 0.0;
    if (!(cr < 0.0)) {
      if (e < 1.0) e = 1.0;
      g = std::floor(cr / e * kCodeGainUnit + 0.5);
      if (g > 32767.0) g = 32767.0;
    }
    f.code_gain = static_cast<std::uint32_t>(QuantiseGain(static_cast<std::int32_t>(g), code_gain_table));
  }

  // The decoder's excitation, so that our history stays in step with its.
  SubframeVector e;
  const double gc = CodeGain(f.code_gain);
  for (int n = 0; n < kSubframeLength; ++n) e[n] = p[n] + RoundHalfUp(c[n] * gc);
  state_.history.Push(e);
  return f;
}

}  // namespace varkel::celp
