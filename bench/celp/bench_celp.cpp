// Coding and decoding an hour of speech-like sound at 9600 samples/s, as
// multiples of real time on one core. Targets: celpin 500x, celpout 3000x.
// Before timing, the first minute is checked byte for byte against the plain
// one-sum-at-a-time transcription, so that speed never costs a bit.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <vector>

#include "celp/celp_decoder.h"
#include "celp/celp_encoder.h"
#include "tests/celp/reference_coder.h"
#include "tests/celp/speech_like.h"

namespace {

using namespace varkel::celp;
using Clock = std::chrono::steady_clock;

constexpr double kSecondsOfSound = 3600;
constexpr double kCheckedSeconds = 60;

// Seconds of sound per second of running time, over the timed loop.
void ReportSpeed(benchmark::State& state, Clock::time_point start) {
  // Reads the clock itself, so it must be called right after the timed loop. Three passes over the
  // hour in 3.6 s give 3600 * 3 / 3.6 = 3000.
  const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
  state.counters["x_realtime"] = kSecondsOfSound * static_cast<double>(state.iterations()) / elapsed;
}


// Made on the first call and kept until exit, so that the check and the timed loop work on the
// same samples. Call it before taking the start time, or making the sound is timed too.
const std::vector<std::uint8_t>& Hour() {
  static const std::vector<std::uint8_t> samples = testsignal::SpeechLike(kSecondsOfSound, 4);
  return samples;
}

std::vector<std::uint8_t> Encode(const std::uint8_t* samples, std::size_t n) {
  std::vector<std::uint8_t> out;
  out.reserve(CelpEncoder::FramesFor(n) * kFrameBytes);
  // The callback holds a reference to out, so out has to be declared before the encoder and
  // outlive it.
  CelpEncoder enc([&out](const celpcode& f) { out.insert(out.end(), f.begin(), f.end()); });
  // Feeds the sound in pieces, the last one shorter: the checked minute of 576000 samples makes
  // 140 pieces of 4096 and one of 2560.
  for (std::size_t at = 0; at < n; at += 4096) enc.Push(samples + at, std::min<std::size_t>(4096, n - at));
  return out;
}

std::vector<std::uint8_t> Decode(const std::vector<std::uint8_t>& frames) {
  std::vector<std::uint8_t> out;
  out.reserve(frames.size() / kFrameBytes * kFrameSamples);
  CelpDecoder dec;
  celpcode f;
  DecodedFrame d;
  // Takes whole frames only; leftover bytes shorter than a frame are ignored. One decoder runs
  // through all frames in order.
  for (std::size_t at = 0; at + kFrameBytes <= frames.size(); at += kFrameBytes) {
    std::copy_n(frames.begin() + static_cast<std::ptrdiff_t>(at), kFrameBytes, f.begin());
    dec.Decode(f, d);
    out.insert(out.end(), d.begin(), d.end());
  }
  return out;
}

const std::vector<std::uint8_t>& HourFrames() {
  static const std::vector<std::uint8_t> frames = Encode(Hour().data(), Hour().size());
  return frames;
}

bool SameAsTranscription() {
  const std::size_t n = static_cast<std::size_t>(kCheckedSeconds * 9600);
  const std::vector<std::uint8_t> minute(Hour().begin(), Hour().begin() + static_cast<std::ptrdiff_t>(n));
  const auto frames = Encode(minute.data(), minute.size());
  // The decoders are compared only when the encoded bytes agree, and both then start from the same
  // frames.
  return frames == reference::Encode(minute) && Decode(frames) == reference::Decode(frames);
}

void BM_CelpinHour(benchmark::State& state) {
  // Runs before the clock starts, and also makes the hour of sound as a side effect. On a
  // difference the benchmark ends with an error and reports no speed.
  if (!SameAsTranscription()) {
    state.SkipWithError("coded bytes differ from the plain transcription");
    return;
  }
  const auto& hour = Hour();
  const auto start = Clock::now();
  for (auto _ : state) {
    auto frames = Encode(hour.data(), hour.size());
    benchmark::DoNotOptimize(frames.data());
  }
  ReportSpeed(state, start);
  state.SetLabel("target 500x");
}

void BM_CelpoutHour(benchmark::State& state) {
  // The first call encodes the whole hour, so it has to stay ahead of the start time.
  const auto& frames = HourFrames();
  const auto start = Clock::now();
  for (auto _ : state) {
    auto samples = Decode(frames);
    benchmark::DoNotOptimize(samples.data());
  }
  ReportSpeed(state, start);
  state.SetLabel("target 3000x");
}

BENCHMARK(BM_CelpinHour)->Unit(benchmark::kSecond)->Iterations(1);
BENCHMARK(BM_CelpoutHour)->Unit(benchmark::kSecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
