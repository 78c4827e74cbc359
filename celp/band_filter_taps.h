// Taps of the 46-tap linear-phase low-pass filter that band-limits the
// encoder's input and the decoder's output (9600 samples/s).
#pragma once

#include <array>
#include <cstddef>

namespace varkel::celp {

inline constexpr int kBandFilterTaps = 46;

namespace detail {
// The first half as printed; the filter is symmetric, h[n] = h[45 - n].
inline constexpr std::array<double, kBandFilterTaps / 2> kBandFilterHalf = {
    0.001199015,  0.0008178721, -0.003149538, 0.002422778,  0.002176945,
    -0.006266622, 0.003925032,  0.004728402,  -0.01097861,  0.005582239,
    0.009197709,  -0.01801302,  0.007228927,  0.0169999,    -0.0290732,
    0.008680834,  0.0319059,    -0.04972011,  0.009763892,  0.07040604,
    -0.1129612,   0.0103425,    0.5456385,
};

constexpr std::array<double, kBandFilterTaps> MirrorTaps() {
  std::array<double, kBandFilterTaps> h{};
  for (std::size_t n = 0; n < kBandFilterHalf.size(); ++n) {
    h[n] = kBandFilterHalf[n];
    h[kBandFilterTaps - 1 - n] = kBandFilterHalf[n];
  }
  return h;
}
}  // namespace detail

inline constexpr std::array<double, kBandFilterTaps> band_filter_taps = detail::MirrorTaps();

static_assert(band_filter_taps.size() == kBandFilterTaps);
static_assert(band_filter_taps[0] == band_filter_taps[45] && band_filter_taps[22] == band_filter_taps[23]);
static_assert(band_filter_taps[22] == 0.5456385);

}  // namespace varkel::celp
