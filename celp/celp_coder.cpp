#include "celp/celp_coder.h"

#include <cmath>
#include <cstring>

#include "celp/simd.h"

namespace varkel::celp {

namespace {

constexpr std::array<double, kOrder + 1> WideningPowers() {
  // Each power of 29/32 up to the 10th is exact in double, so one multiply
  // per coefficient gives the same bits wherever this runs.
  std::array<double, kOrder + 1> p{};
  p[0] = 1.0;
  for (int j = 1; j <= kOrder; ++j) p[j] = p[j - 1] * 0.90625;
  return p;
}
constexpr auto kWidening = WideningPowers();
static_assert(kWidening[10] == 420707233300201.0 / 1125899906842624.0);

constexpr double kWeightPrev[kSubframes] = {0.75, 0.5, 0.25, 0.0};
constexpr double kWeightCur[kSubframes] = {0.25, 0.5, 0.75, 1.0};

}  // namespace

int QuantiseGain(std::int32_t value, const GainTable& table) {
  const std::int32_t twice = 2 * value;
  int a = 31;
  for (int step = 16; step >= 1; step /= 2) {
    if (twice >= table[a] + table[a + 1]) {
      a += step;
    } else {
      a -= step;
    }
  }
  return twice >= table[a] + table[a + 1] ? a + 1 : a;
}

Predictor SubframeCoefficients(const Reflections& k_prev, const Reflections& k_cur, int s) {
  Reflections k;
  if (s == kSubframes - 1) {
    k = k_cur;
  } else {
    for (int i = 0; i < kOrder; ++i) k[i] = kWeightPrev[s] * k_prev[i] + kWeightCur[s] * k_cur[i];
  }
  Predictor a{};
  a[0] = 1.0;
  for (int i = 1; i <= kOrder; ++i) {
    const double ki = k[i - 1];
    const Predictor old = a;
    a[i] = ki;
    for (int j = 1; j < i; ++j) a[j] = old[j] + ki * old[i - j];
  }
  for (int j = 1; j <= kOrder; ++j) a[j] *= kWidening[j];
  return a;
}

void ExcitationHistory::Push(const SubframeVector& e) {
  constexpr int kKeep = kHistoryLength - kSubframeLength;
  std::memmove(u_.data(), u_.data() + kSubframeLength, kKeep * sizeof(double));
  std::memcpy(u_.data() + kKeep, e.data(), kSubframeLength * sizeof(double));
}

void AdaptiveVector(const ExcitationHistory& history, int lag, SubframeVector& v) {
  const double* from = history.data() + (kHistoryLength - lag);  // u[-T]
  for (int n = 0; n < kSubframeLength; ++n) v[n] = n < lag ? from[n] : v[n - lag];
}

void Codevector(std::uint32_t index, SubframeVector& c) {
  std::array<std::int32_t, kSubframeLength> sum{};
  for (int b = 0; b < kBasisVectors; ++b) {
    const bool plus = (index >> (kBasisVectors - 1 - b)) & 1u;
    for (int n = 0; n < kSubframeLength; ++n) sum[n] += plus ? code_basis[b][n] : -code_basis[b][n];
  }
  for (int n = 0; n < kSubframeLength; ++n) c[n] = sum[n];
}

double RoundHalfUp(double x) { return std::floor(x + 0.5); }

void BuildExcitation(const SubframeFields& fields, ExcitationHistory& history, SubframeVector& e) {
  SubframeVector v;
  SubframeVector c;
  AdaptiveVector(history, static_cast<int>(fields.pitch_lag) + kMinLag, v);
  Codevector(fields.code_index, c);
  const double gp = PitchGain(fields.pitch_gain);
  const double gc = CodeGain(fields.code_gain);
  for (int n = 0; n < kSubframeLength; ++n) e[n] = RoundHalfUp(v[n] * gp) + RoundHalfUp(c[n] * gc);
  history.Push(e);
}

double band_filter::operator()(double x) {
  double y;
  Run(&x, &y, 1);
  return y;
}

void band_filter::Run(const double* in, double* out, std::size_t n) {
  const auto& h = band_filter_taps;
  while (n > 0) {
    const std::size_t chunk = n < kChunk ? n : kChunk;
    double* x = line_.data() + kPast;  // x[i] is the input of output i
    std::memcpy(x, in, chunk * sizeof(double));
    std::size_t i = 0;
    // Four outputs at a time, one per lane; each lane's sum runs over the
    // taps in order, exactly as the one-sample form below.
    for (; i + kLanes <= chunk; i += kLanes) {
      Vec acc = Splat(h[0]) * Load(x + i);
      for (int t = 1; t < kBandFilterTaps; ++t) acc = acc + Splat(h[t]) * Load(x + i - t);
      Store(out + i, acc);
    }
    for (; i < chunk; ++i) {
      double acc = h[0] * x[i];
      for (int t = 1; t < kBandFilterTaps; ++t) acc += h[t] * x[i - t];
      out[i] = acc;
    }
    std::memmove(line_.data(), line_.data() + chunk, kPast * sizeof(double));
    in += chunk;
    out += chunk;
    n -= chunk;
  }
}

void CoderState::NextFrame(const std::array<int, kOrder>& q) {
  k_prev = k_cur;
  for (int i = 0; i < kOrder; ++i) k_cur[i] = q[i] / 64.0;
}

}  // namespace varkel::celp
