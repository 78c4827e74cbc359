// The ADPCM coder in memory: samples per second of 2-bit and 3-bit encoding
// and decoding.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "core/adpcm.h"

namespace {

using varkel::AdpcmCoder;

constexpr std::size_t kSamples = 1 << 20;

std::vector<std::uint8_t> Speechlike() {
  std::vector<std::uint8_t> s(kSamples);
  // The two sines add up to at most 70 either way, so values stay within 58 to 198 and fit a byte
  // without clamping.
  for (std::size_t i = 0; i < s.size(); ++i)
    s[i] = static_cast<std::uint8_t>(128 + 50 * std::sin(i * 0.07) + 20 * std::sin(i * 0.31));
  return s;
}

void Encode(benchmark::State& state) {
  // The argument is one less than the code width: 1 selects 2-bit codes and 2 selects 3-bit codes.
  const auto bits = static_cast<std::uint8_t>(state.range(0));
  const auto input = Speechlike();
  std::vector<std::uint8_t> out;
  out.reserve(kSamples);
  for (auto _ : state) {
    out.clear();
    // A new coder for each pass makes all passes start from the same state and do the same work;
    // clear() keeps the reserved memory, so the loop need not allocate for out.
    AdpcmCoder coder(bits);
    for (std::uint8_t s : input) coder.EncodeSample(s, [&](std::uint8_t b) { out.push_back(b); });
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["samples/s"] =
      benchmark::Counter(static_cast<double>(kSamples), benchmark::Counter::kIsIterationInvariantRate);
}

void Decode(benchmark::State& state) {
  const auto bits = static_cast<std::uint8_t>(state.range(0));
  std::vector<std::uint8_t> packed;
  {
    AdpcmCoder coder(bits);
    for (std::uint8_t s : Speechlike()) coder.EncodeSample(s, [&](std::uint8_t b) { packed.push_back(b); });
  }
  // Writes through out[n++] are unchecked, so the buffer must hold all decoded codes; the 8 spare
  // places equal one 3-bit group.
  std::vector<std::uint8_t> out(kSamples + 8);
  std::size_t samples = 0;
  for (auto _ : state) {
    AdpcmCoder coder(bits);
    std::size_t n = 0;
    if (bits == 1) {
      for (std::uint8_t b : packed)
        for (std::uint8_t c : varkel::UnpackAdpcm2(b)) out[n++] = coder.DecodeSample(c);
    } else {
      // Three bytes hold eight 3-bit codes, so only whole triples are unpacked and a leftover byte
      // or two is skipped.
      for (std::size_t i = 0; i + 2 < packed.size(); i += 3)
        for (std::uint8_t c : varkel::UnpackAdpcm3(packed[i], packed[i + 1], packed[i + 2]))
          out[n++] = coder.DecodeSample(c);
    }
    // Carried out of the loop because the rate is based on the samples really decoded, not on
    // kSamples.
    samples = n;
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["samples/s"] =
      benchmark::Counter(static_cast<double>(samples), benchmark::Counter::kIsIterationInvariantRate);
}

BENCHMARK(Encode)->Arg(1)->Arg(2)->ArgName("bits")->Unit(benchmark::kMillisecond);
BENCHMARK(Decode)->Arg(1)->Arg(2)->ArgName("bits")->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
