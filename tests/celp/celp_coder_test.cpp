// The shared routines: gain quantiser, coefficients, excitation, filter.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

#include "celp/celp_coder.h"
#include "celp/celp_decoder.h"
#include "celp/celp_kernels.h"

namespace varkel::celp {
namespace {

int NearestTiesUp(std::int32_t v, const GainTable& t) {
  int best = 0;
  for (int i = 1; i < kGainLevels; ++i) {
    const std::int64_t dv = std::abs(std::int64_t{v} - t[i]), db = std::abs(std::int64_t{v} - t[best]);
    if (dv <= db) best = i;  // tables rise, so a tie is won by the higher entry
  }
  return best;
}

TEST(CelpCoder, GainQuantiserIsTheNearestEntryTiesUp) {
  for (const GainTable* t : {&pitch_gain_table, &code_gain_table}) {
    for (std::int32_t v = -32768; v <= 32767; ++v) {
      ASSERT_EQ(QuantiseGain(v, *t), NearestTiesUp(v, *t)) << v;
    }
  }
  // Half-way between 1139 and 2277 is 1708: the higher entry.
  EXPECT_EQ(QuantiseGain(1708, pitch_gain_table), 15);
  EXPECT_EQ(QuantiseGain(1707, pitch_gain_table), 14);
  EXPECT_EQ(QuantiseGain(0, code_gain_table), 0);
}

TEST(CelpCoder, SubframeCoefficients) {
  Reflections zero{}, k{};
  Predictor a = SubframeCoefficients(zero, zero, 0);
  EXPECT_EQ(a[0], 1.0);
  for (int j = 1; j <= kOrder; ++j) EXPECT_EQ(a[j], 0.0);

  // One reflection coefficient: a_1 = k_1, widened once.
  k[0] = 0.5;
  EXPECT_EQ(SubframeCoefficients(zero, k, 3)[1], 0.5 * 0.90625);
  EXPECT_EQ(SubframeCoefficients(zero, k, 0)[1], 0.125 * 0.90625);
  EXPECT_EQ(SubframeCoefficients(zero, k, 1)[1], 0.25 * 0.90625);
  EXPECT_EQ(SubframeCoefficients(k, zero, 2)[1], 0.125 * 0.90625);

  // Two: step-up gives a_1 = k1 + k2 k1, a_2 = k2.
  k[1] = -0.25;
  a = SubframeCoefficients(zero, k, 3);
  EXPECT_EQ(a[1], (0.5 + -0.25 * 0.5) * 0.90625);
  EXPECT_EQ(a[2], -0.25 * (0.90625 * 0.90625));
  // Widening is one exact power of 29/32 per order.
  k = {};
  k[9] = 1.0;
  EXPECT_EQ(SubframeCoefficients(zero, k, 3)[10], 420707233300201.0 / 1125899906842624.0);
}

TEST(CelpCoder, RoundingGoesUpAtHalves) {
  EXPECT_EQ(RoundHalfUp(-2.5), -2.0);
  EXPECT_EQ(RoundHalfUp(2.5), 3.0);
  EXPECT_EQ(RoundHalfUp(-2.51), -3.0);
  EXPECT_EQ(RoundHalfUp(-0.5), 0.0);
}

TEST(CelpCoder, CodevectorSigns) {
  SubframeVector all, none, one;
  Codevector(2047, all);
  Codevector(0, none);
  Codevector(1u << 10, one);  // basis vector 0 plus, the others minus
  for (int n = 0; n < kSubframeLength; ++n) {
    int sum = 0;
    for (int b = 0; b < kBasisVectors; ++b) sum += code_basis[b][n];
    EXPECT_EQ(all[n], sum);
    EXPECT_EQ(none[n], -sum);
    EXPECT_EQ(one[n], 2 * code_basis[0][n] - sum);
  }
}

ExcitationHistory Ramp() {
  // u[-i] = i: the newest sample is 1, the oldest 147.
  ExcitationHistory h;
  for (int block = 3; block >= 0; --block) {
    SubframeVector e{};
    for (int n = 0; n < kSubframeLength; ++n) e[n] = block * kSubframeLength + (kSubframeLength - n);
    h.Push(e);
  }
  return h;
}

TEST(CelpCoder, AdaptiveVectorReadsTheHistoryAndRepeatsShortLags) {
  const ExcitationHistory h = Ramp();
  ASSERT_EQ(h.At(1), 1.0);
  ASSERT_EQ(h.At(147), 147.0);
  SubframeVector v;
  AdaptiveVector(h, 147, v);
  for (int n = 0; n < kSubframeLength; ++n) EXPECT_EQ(v[n], 147 - n);
  AdaptiveVector(h, 20, v);
  for (int n = 0; n < kSubframeLength; ++n) EXPECT_EQ(v[n], 20 - n % 20) << n;
  AdaptiveVector(h, 48, v);
  EXPECT_EQ(v[47], 1.0);
}

TEST(CelpCoder, ExcitationOfTheAllZeroFrame) {
  // Lag 20, pitch gain -17784/16384, codebook gain 1/65536, all signs minus.
  ExcitationHistory h = Ramp();
  SubframeVector e;
  BuildExcitation(SubframeFields{}, h, e);
  SubframeVector c;
  Codevector(0, c);
  for (int n = 0; n < kSubframeLength; ++n) {
    const double v = 20 - n % 20;
    EXPECT_EQ(e[n], std::floor(v * -17784 / 16384 + 0.5) + std::floor(c[n] / 65536 + 0.5)) << n;
  }
  EXPECT_EQ(h.At(1), e[47]);
  EXPECT_EQ(h.At(48), e[0]);
  EXPECT_EQ(h.At(49), 1.0);  // the old newest sample moved back by 48
}

TEST(CelpCoder, BandFilter) {
  band_filter f;
  // The impulse response is the taps.
  for (int n = 0; n < kBandFilterTaps; ++n) EXPECT_EQ(f(n == 0 ? 1.0 : 0.0), band_filter_taps[n]);
  EXPECT_EQ(f(0.0), 0.0);

  // DC gain 1.0017.
  band_filter dc;
  double y = 0;
  for (int n = 0; n < 100; ++n) y = dc(1000.0);
  EXPECT_NEAR(y, 1001.7, 0.05);

  // Blocks of any size give the bits of one sample at a time.
  std::mt19937 rng(3);
  std::uniform_real_distribution<double> u(-8160, 8160);
  std::vector<double> in(3000);
  for (double& x : in) x = u(rng);
  band_filter one, blocks;
  std::vector<double> a(in.size()), b(in.size());
  for (std::size_t i = 0; i < in.size(); ++i) a[i] = one(in[i]);
  std::size_t at = 0;
  for (std::size_t size : {1, 3, 4, 15, 16, 17, 48, 255, 256, 257, 700}) {
    blocks.Run(in.data() + at, b.data() + at, size);
    at += size;
  }
  blocks.Run(in.data() + at, b.data() + at, in.size() - at);
  for (std::size_t i = 0; i < in.size(); ++i) ASSERT_EQ(a[i], b[i]) << i;
}

TEST(CelpCoder, LaneSumsMatchOneSumAtATime) {
  std::mt19937 rng(5);
  std::uniform_real_distribution<double> u(-3000, 3000);
  std::vector<double> v(48 * 4 * 9 + 64), t(48);
  for (double& x : v) x = std::round(u(rng));
  for (double& x : t) x = u(rng) / 7;
  for (int groups : {1, 3, 4, 5, 9}) {
    std::vector<double> e(4 * groups), c(4 * groups);
    LaneSums(v.data(), 4, 48 * 4, groups, t.data(), e.data(), c.data());
    for (int k = 0; k < groups; ++k) {
      for (int j = 0; j < 4; ++j) {
        double se = 0, sc = 0;
        for (int n = 0; n < 48; ++n) {
          const double x = v[n * 4 + k * 192 + j];
          se = n == 0 ? x * x : se + x * x;
          sc = n == 0 ? x * t[0] : sc + x * t[n];
        }
        ASSERT_EQ(e[4 * k + j], se);
        ASSERT_EQ(c[4 * k + j], sc);
      }
    }
  }
}

TEST(CelpCoder, OutputLimiter) {
  struct Case {
    double z;
    int byte;
  } cases[] = {
      {-8192, 0},      {8191, 255},   {-1e9, 0},  {1e9, 255},     {0, 128},  {-0.4, 128},
      {-0.6, 127},     {63.4, 128},   {63.5, 129}, {-64, 127},    {-64.5, 127},
      {std::numeric_limits<double>::infinity(), 255},
      {-std::numeric_limits<double>::infinity(), 0},
      {std::numeric_limits<double>::quiet_NaN(), 128},
  };
  for (const Case& c : cases) EXPECT_EQ(OutputSample(c.z), c.byte) << c.z;
  // An input byte u, as the encoder scales it, comes back as u.
  for (int u = 0; u < 256; ++u) EXPECT_EQ(OutputSample(64.0 * u - 8160), u);
}

}  // namespace
}  // namespace varkel::celp
