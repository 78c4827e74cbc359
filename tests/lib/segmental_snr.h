// Segmental SNR, the usual measure of a waveform coder: the mean over 20 ms
// segments of each one's signal-to-noise ratio in dB, each limited to
// -10..35 dB, over the segments no more than 40 dB below the loudest (the
// pauses would count for nothing else). The test sound is compared sample
// for sample with the reference, from `lag` samples on.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <span>
#include <vector>

namespace testsignal {

template <class A, class B>
double SegmentalSnr(std::span<const A> reference, std::span<const B> test, int rate, std::size_t lag = 0) {
  const std::size_t segment = static_cast<std::size_t>(rate) / 50;
  std::vector<double> energy, noise;
  for (std::size_t start = 0; start + segment <= reference.size(); start += segment) {
    double e = 0, d = 0;
    for (std::size_t i = start; i < start + segment; ++i) {
      const double r = static_cast<double>(reference[i]);
      const double y = i + lag < test.size() ? static_cast<double>(test[i + lag]) : 0;
      e += r * r;
      d += (r - y) * (r - y);
    }
    energy.push_back(e);
    noise.push_back(d);
  }
  const double loudest = energy.empty() ? 0 : *std::max_element(energy.begin(), energy.end());
  double sum = 0;
  int counted = 0;
  for (std::size_t k = 0; k < energy.size(); ++k) {
    if (energy[k] <= 0 || energy[k] < loudest * 1e-4) continue;
    const double snr = noise[k] > 0 ? 10 * std::log10(energy[k] / noise[k]) : 35;
    sum += std::clamp(snr, -10.0, 35.0);
    ++counted;
  }
  return counted ? sum / counted : -10.0;
}

}  // namespace testsignal
