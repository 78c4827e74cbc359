// The searching ADPCM encoder on any 16-bit samples, fed in pieces of any
// size: what it writes must play, through the decoder, exactly as it
// believed, with the decoder's state never leaving the 16-bit range.
// The first byte picks the width (bit 0) and the level (bits 1-3), the
// second the size of the pieces; the rest are the samples.
#include <algorithm>
#include <cstdlib>
#include <vector>

#include "core/adpcm_search.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using varkel::AdpcmCoder;
  using varkel::AdpcmSearchEncoder;
  if (size < 2) return 0;
  const std::uint8_t bits = (data[0] & 1) + 1;
  const int level = 1 + (data[0] >> 1) % AdpcmSearchEncoder::kMaxLevel;
  const std::size_t piece = data[1] + 1;
  // A few thousand samples show every state; more only slow the runs.
  std::vector<std::int16_t> samples(std::min<std::size_t>((size - 2) / 2, 8192));
  for (std::size_t i = 0; i < samples.size(); ++i)
    samples[i] = static_cast<std::int16_t>(data[2 + 2 * i] | (data[3 + 2 * i] << 8));
  // Whole bytes of codes only: the belief covers every code.
  samples.resize(samples.size() / 8 * 8);

  AdpcmSearchEncoder e(bits, level);
  std::vector<std::uint8_t> out(AdpcmSearchEncoder::MaxBytes(samples.size()) + samples.size());
  std::size_t n = 0;
  for (std::size_t done = 0; done < samples.size(); done += piece) {
    const std::size_t take = std::min(piece, samples.size() - done);
    n += e.Encode(samples.data() + done, take, out.data() + n);
  }
  n += e.Finish(out.data() + n);
  if (n * 8 != samples.size() * (bits + 1u)) std::abort();

  AdpcmCoder d(bits);
  std::uint64_t error = 0;
  std::size_t at = 0;
  auto play = [&](std::uint8_t code) {
    const std::uint16_t step = d.Step();
    const std::int32_t predictor = d.Predictor();
    const std::int64_t e16 = (d.DecodeSample(code) - 128) * 256 - samples[at++];
    error += static_cast<std::uint64_t>(e16 * e16);
    // No step at 0x8000 or above, and no wrap of the predictor.
    const std::int32_t move = d.Predictor() - predictor;
    if (step >= 0x8000 || std::abs(move) > (step >> 1) + 3 * step + 1) std::abort();
  };
  if (bits == 1) {
    for (std::size_t i = 0; i < n; ++i)
      for (std::uint8_t c : varkel::UnpackAdpcm2(out[i])) play(c);
  } else {
    for (std::size_t i = 0; i + 2 < n; i += 3)
      for (std::uint8_t c : varkel::UnpackAdpcm3(out[i], out[i + 1], out[i + 2])) play(c);
  }
  if (at != samples.size() || error != e.SquaredError() || d.Step() != e.Step() || d.Predictor() != e.Predictor())
    std::abort();
  return 0;
}
