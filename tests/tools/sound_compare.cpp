// soundcompare REFERENCE TEST [MAXLAG]: how closely TEST follows REFERENCE.
//
// Both are read with libsndfile and mixed to mono; they must have one rate.
// TEST is aligned to REFERENCE at the lag (0 to MAXLAG samples late, default
// 6000: a coder's delay or the suite's lead-in) where they correlate best,
// and then compared in 20 ms segments. Prints one JSON line:
//   {"seconds_reference": s, "seconds_test": s, "lag": n, "correlation": c,
//    "segmental_snr": dB, "envelope_correlation": c}
// The envelope is the loudness of each segment: coders that keep the sound
// but not the waveform (CELP) are judged by it.
// The segmental SNR is that of tests/lib/segmental_snr.h.
#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/lib/segmental_snr.h"

namespace {

struct Sound {
  int rate = 0;
  std::vector<double> samples;
};

bool Load(const char* path, Sound& out) {
  SF_INFO info{};
  SNDFILE* sf = sf_open(path, SFM_READ, &info);
  if (!sf) {
    std::fprintf(stderr, "soundcompare: %s: %s\n", path, sf_strerror(nullptr));
    return false;
  }
  out.rate = info.samplerate;
  std::vector<double> frame(static_cast<std::size_t>(info.channels) * 4096);
  for (;;) {
    const sf_count_t n = sf_readf_double(sf, frame.data(), 4096);
    if (n <= 0) break;
    for (sf_count_t i = 0; i < n; ++i) {
      double sum = 0;
      for (int c = 0; c < info.channels; ++c) sum += frame[static_cast<std::size_t>(i * info.channels + c)];
      out.samples.push_back(sum / info.channels);
    }
  }
  sf_close(sf);
  return true;
}

double Correlation(const std::vector<double>& a, const std::vector<double>& b, std::size_t lag, std::size_t n) {
  double ab = 0, aa = 0, bb = 0;
  for (std::size_t i = 0; i < n && i + lag < b.size() && i < a.size(); ++i) {
    ab += a[i] * b[i + lag];
    aa += a[i] * a[i];
    bb += b[i + lag] * b[i + lag];
  }
  return aa > 0 && bb > 0 ? ab / std::sqrt(aa * bb) : 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fputs("usage: soundcompare REFERENCE TEST [MAXLAG]\n", stderr);
    return 2;
  }
  Sound ref, test;
  if (!Load(argv[1], ref) || !Load(argv[2], test)) return 2;
  if (ref.rate != test.rate && !std::getenv("SOUNDCOMPARE_AS_IS")) {
    std::fprintf(stderr, "soundcompare: rates differ: %d and %d\n", ref.rate, test.rate);
    return 2;
  }
  const std::size_t max_lag = argc > 3 ? std::strtoul(argv[3], nullptr, 10) : 6000;
  // The suite takes samples at about 9600 per second as 9600: its sources are
  // compared sample for sample, whatever rate their header gives.
  if (std::getenv("SOUNDCOMPARE_AS_IS")) test.rate = ref.rate;

  // The lag, from the first seconds.
  const std::size_t window = std::min<std::size_t>(ref.samples.size(), static_cast<std::size_t>(ref.rate) * 3);
  std::size_t lag = 0;
  double best = -2;
  for (std::size_t l = 0; l <= max_lag && l < test.samples.size(); ++l) {
    const double c = Correlation(ref.samples, test.samples, l, window);
    if (c > best) best = c, lag = l;
  }

  const std::size_t segment = static_cast<std::size_t>(ref.rate) / 50;
  std::vector<double> energy;
  for (std::size_t start = 0; start + segment <= ref.samples.size(); start += segment) {
    double e = 0;
    for (std::size_t i = start; i < start + segment; ++i) e += ref.samples[i] * ref.samples[i];
    energy.push_back(e);
  }
  std::vector<double> test_energy;
  for (std::size_t start = 0; start + segment <= ref.samples.size(); start += segment) {
    double e = 0;
    for (std::size_t i = start + lag; i < start + lag + segment && i < test.samples.size(); ++i)
      e += test.samples[i] * test.samples[i];
    test_energy.push_back(e);
  }
  auto loudness = [](std::vector<double> e) {
    for (double& v : e) v = std::sqrt(v);
    double mean = 0;
    for (double v : e) mean += v;
    mean /= std::max<std::size_t>(e.size(), 1);
    for (double& v : e) v -= mean;
    return e;
  };
  const double envelope = Correlation(loudness(energy), loudness(test_energy), 0, energy.size());

  const double snr = testsignal::SegmentalSnr(std::span<const double>(ref.samples),
                                              std::span<const double>(test.samples), ref.rate, lag);
  std::printf(
      "{\"seconds_reference\": %.6f, \"seconds_test\": %.6f, \"lag\": %zu, \"correlation\": %.4f, "
      "\"segmental_snr\": %.3f, \"envelope_correlation\": %.4f}\n",
      static_cast<double>(ref.samples.size()) / ref.rate, static_cast<double>(test.samples.size()) / test.rate, lag,
      Correlation(ref.samples, test.samples, lag, ref.samples.size()), snr, envelope);
  return 0;
}
