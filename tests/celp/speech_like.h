// A deterministic stand-in for speech at 9600 samples/s, as 8-bit unsigned
// or 16-bit signed samples: voiced stretches (a gliding pulse train through
// two resonators), hiss, and pauses, so the coder meets every kind of frame.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace testsignal {

// The wave on the 8-bit scale (128 silence), before rounding.
inline std::vector<double> SpeechLikeWave(double seconds, std::uint32_t seed = 1) {
  const std::size_t n = static_cast<std::size_t>(seconds * 9600);
  std::vector<double> out(n);
  std::uint32_t rng = seed * 2654435761u + 1;
  auto noise = [&rng] {
    rng = rng * 1664525u + 1013904223u;
    return static_cast<double>(rng >> 8) / 16777216.0 - 0.5;
  };
  double y1 = 0, y2 = 0, z1 = 0, z2 = 0, phase = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const double t = i / 9600.0;
    const int kind = static_cast<int>(std::fmod(t, 1.3) / 0.325);  // 0,1 voiced, 2 hiss, 3 pause
    const double pitch = 110 + 40 * std::sin(t * 2.1) + 25 * std::sin(t * 7.3);
    phase += pitch / 9600.0;
    double x = 0;
    if (kind <= 1 && phase >= 1.0) x = 3000;
    if (phase >= 1.0) phase -= 1.0;
    if (kind == 2) x = 900 * noise();
    if (kind == 3) x = 4 * noise();
    // Two resonances that drift like formants.
    const double f1 = 500 + 250 * std::sin(t * 3.1), f2 = 1500 + 600 * std::sin(t * 1.7);
    const double r = 0.96;
    const double y = x + 2 * r * std::cos(2 * M_PI * f1 / 9600) * y1 - r * r * y2;
    y2 = y1, y1 = y;
    const double z = y + 2 * r * std::cos(2 * M_PI * f2 / 9600) * z1 - r * r * z2;
    z2 = z1, z1 = z;
    out[i] = 128 + 0.002 * z + 0.006 * y;
  }
  return out;
}

inline std::vector<std::uint8_t> SpeechLike(double seconds, std::uint32_t seed = 1) {
  const std::vector<double> wave = SpeechLikeWave(seconds, seed);
  std::vector<std::uint8_t> out(wave.size());
  for (std::size_t i = 0; i < wave.size(); ++i) {
    const double s = wave[i];
    out[i] = static_cast<std::uint8_t>(s < 0 ? 0 : s > 255 ? 255 : s);
  }
  return out;
}

// The same wave in 16 bits, louder by `gain`.
inline std::vector<std::int16_t> SpeechLike16(double seconds, std::uint32_t seed = 1, double gain = 1) {
  const std::vector<double> wave = SpeechLikeWave(seconds, seed);
  std::vector<std::int16_t> out(wave.size());
  for (std::size_t i = 0; i < wave.size(); ++i)
    out[i] = static_cast<std::int16_t>(std::clamp(std::lround((wave[i] - 128) * 256 * gain), -32768L, 32767L));
  return out;
}

}  // namespace testsignal
