/*
 * Turns the fields of a frame into the excitation and predictor that encoder and decoder must both
 * compute bit for bit. NextFrame shifts in the reflection coefficients, and SubframeCoefficients
 * interpolates them into a predictor for each subframe. BuildExcitation adds a pitch vector and a
 * code vector and pushes the sum into the history, from which the next pitch vector is read, so
 * subframes must be built in order. The band filter stands apart, with a delay line of its own.
 */
#include "celp/celp_coder.h"

#include <cmath>
#include <cstring>

#include "celp/celp_kernels.h"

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
// 29^10 over 2^50, which shows that the repeated products lost no bits.
static_assert(kWidening[10] == 420707233300201.0 / 1125899906842624.0);

constexpr double kWeightPrev[kSubframes] = {0.75, 0.5, 0.25, 0.0};
constexpr double kWeightCur[kSubframes] = {0.25, 0.5, 0.75, 1.0};

}  // namespace

// Binary search on an ascending table. The steps add up to 31, so a stays within 0..62 and a + 1
// within the table. Comparing twice the value with the sum of two neighbours avoids halving:
// between 10 and 12, the value 11 gives 22 >= 22 and takes the higher.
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
  // Raises the order by one per pass. With k = 0.5, 0.25 the first pass gives a_1 = 0.5, the
  // second a_1 = 0.5 + 0.25 * 0.5 = 0.625 and a_2 = 0.25, before widening.
  for (int i = 1; i <= kOrder; ++i) {
    const double ki = k[i - 1];
    // a_j and a_(i-j) take each other's old value: update them in pairs.
    for (int j = 1, m = i - 1; j <= m; ++j, --m) {
      const double aj = a[j], am = a[m];
      a[j] = aj + ki * am;
      if (j != m) a[m] = am + ki * aj;
    }
    a[i] = ki;
  }
  for (int j = 1; j <= kOrder; ++j) a[j] *= kWidening[j];
  return a;
}

void ExcitationHistory::Push(const SubframeVector& e) {
  constexpr int kKeep = kHistoryLength - kSubframeLength;
  // The 99 samples kept overlap their new place, hence memmove.
  std::memmove(u_.data(), u_.data() + kSubframeLength, kKeep * sizeof(double));
  std::memcpy(u_.data() + kKeep, e.data(), kSubframeLength * sizeof(double));
}

void AdaptiveVector(const ExcitationHistory& history, int lag, SubframeVector& v) {
  const double* from = history.Data() + (kHistoryLength - lag);  // u[-T]
  const int head = lag < kSubframeLength ? lag : kSubframeLength;
  std::memcpy(v.data(), from, head * sizeof(double));
  // Reads samples this loop or the copy has just written: at lag 20, v[20] repeats v[0] and v[40]
  // repeats v[20].
  for (int n = head; n < kSubframeLength; ++n) v[n] = v[n - lag];
}

namespace {

// Sums of the signed basis vectors 0..4 (by the top 5 index bits) and 5..10
// (by the low 6 bits); integers, so any order of adding gives the same.
template <int First, int Count>
constexpr auto PartialCodevectors() {
  std::array<std::array<std::int32_t, kSubframeLength>, (1 << Count)> sums{};
  for (int bits = 0; bits < (1 << Count); ++bits) {
    for (int i = 0; i < Count; ++i) {
      const bool plus = (bits >> (Count - 1 - i)) & 1;
      for (int n = 0; n < kSubframeLength; ++n) {
        sums[bits][n] += plus ? code_basis[First + i][n] : -code_basis[First + i][n];
      }
    }
  }
  return sums;
}
constexpr int kHighBases = 5;
constexpr int kLowBases = kBasisVectors - kHighBases;
constexpr auto kHighSums = PartialCodevectors<0, kHighBases>();
constexpr auto kLowSums = PartialCodevectors<kHighBases, kLowBases>();

}  // namespace

// Adds two table rows, one of 32 and one of 64, instead of summing 11 vectors. Index 1024 selects
// high row 16 and low row 0: vector 0 counts plus, all others minus.
void Codevector(std::uint32_t index, SubframeVector& c) {
  const auto& high = kHighSums[(index >> kLowBases) & ((1u << kHighBases) - 1)];
  const auto& low = kLowSums[index & ((1u << kLowBases) - 1)];
  for (int n = 0; n < kSubframeLength; ++n) c[n] = high[n] + low[n];
}

void BuildExcitation(const SubframeFields& fields, ExcitationHistory& history, SubframeVector& e) {
  SubframeVector v;
  SubframeVector c;
  AdaptiveVector(history, static_cast<int>(fields.pitch_lag) + kMinLag, v);
  Codevector(fields.code_index, c);
  const double gp = PitchGain(fields.pitch_gain);
  const double gc = CodeGain(fields.code_gain);
  // Each part is rounded before the addition: 0.5 and 0.5 give 2, where rounding the sum would
  // give 1. Encoder and decoder drift apart if this changes.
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
    // The input is copied before any output is written, which is what allows in and out to be the
    // same array.
    std::memcpy(x, in, chunk * sizeof(double));
    FirFilter(h.data(), kBandFilterTaps, x, out, chunk);
    // Moves the newest 45 inputs to the front, so splitting a signal into chunks or calls does not
    // change the result.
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
