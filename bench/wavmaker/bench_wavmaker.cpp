// One hour of voice mail: wavmaker from a VOC at 9615 samples/s to an 11025
// samples/s WAVE, and the resampler to 9600, on one core; input_MB is the
// rate in MB (10^6 bytes) of input per second.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/jobs/resample.h"
#include "wavmaker/convert_file.h"

namespace {

namespace fs = std::filesystem;

// A VOC of `seconds` at time constant tc: one sound block, continued in
// type-2 blocks past the 24-bit length, like a long recording.
std::string MakeVoc(const fs::path& dir, std::uint8_t tc, int seconds) {
  const std::string name = (dir / ("hour-" + std::to_string(tc) + ".voc")).string();
  if (fs::exists(name)) return name;
  std::ofstream f(name, std::ios::binary);
  const char head[26] = {'C', 'r', 'e', 'a', 't', 'i', 'v', 'e', ' ', 'V', 'o', 'i', 'c',
                         'e', ' ', 'F', 'i', 'l', 'e', 0x1A, 0x1A, 0x00, 0x0A, 0x01, 0x29, 0x11};
  f.write(head, sizeof head);
  std::uint64_t left = std::uint64_t{1000000} / (256 - tc) * seconds;
  std::vector<char> samples(1 << 20);
  for (std::size_t i = 0; i < samples.size(); ++i) samples[i] = static_cast<char>(128 + ((i * 13) % 61) - 30);
  bool first = true;
  while (left > 0) {
    const std::uint64_t n = std::min<std::uint64_t>(left, first ? 0xFFFFFD : 0xFFFFFF);
    const std::uint32_t len = static_cast<std::uint32_t>(first ? n + 2 : n);
    const char h[6] = {static_cast<char>(first ? 1 : 2), static_cast<char>(len), static_cast<char>(len >> 8),
                       static_cast<char>(len >> 16), static_cast<char>(tc), 0};
    f.write(h, first ? 6 : 4);
    for (std::uint64_t done = 0; done < n;) {
      const std::size_t take = static_cast<std::size_t>(std::min<std::uint64_t>(n - done, samples.size()));
      f.write(samples.data(), static_cast<std::streamsize>(take));
      done += take;
    }
    left -= n;
    first = false;
  }
  f.put(0);
  return name;
}

const fs::path& WorkDir() {
  static const fs::path dir = [] {
    fs::path d = fs::temp_directory_path() / ("varkel-bench-wavmaker-" + std::to_string(::getpid()));
    fs::create_directories(d);
    std::atexit([] { fs::remove_all(WorkDir()); });
    return d;
  }();
  return dir;
}

void ReportInput(benchmark::State& state, const std::string& source) {
  const double mb = static_cast<double>(fs::file_size(source)) / 1e6;
  state.counters["input_MB"] = benchmark::Counter(mb, benchmark::Counter::kIsIterationInvariantRate);
}

void BM_WavmakerHourTo11025(benchmark::State& state) {
  const std::string source = MakeVoc(WorkDir(), 152, 3600);
  const std::string target = (WorkDir() / "HOUR.WAV").string();
  std::FILE* null = std::fopen("/dev/null", "w");
  varkel::wave::Console console;
  console.out = console.err = null;
  console.confirmOverwrite = [](const std::string&) { return true; };
  varkel::wave::WaveOptions options;  // 11025, mono
  for (auto _ : state) {
    auto r = varkel::wave::ConvertFile({source, source, target}, options, console);
    if (r != varkel::wave::FileResult::Converted) state.SkipWithError("conversion failed");
  }
  std::fclose(null);
  ReportInput(state, source);
}
BENCHMARK(BM_WavmakerHourTo11025)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ResampleHour(benchmark::State& state) {
  const std::string source = MakeVoc(WorkDir(), static_cast<std::uint8_t>(state.range(0)), 3600);
  const std::string target = (WorkDir() / "NoName.Voc").string();
  for (auto _ : state) {
    varkel::ResampleResult r = varkel::ResampleVoc(source, target, 10, nullptr);
    if (!r.Ok()) state.SkipWithError(r.Message().c_str());
  }
  ReportInput(state, source);
}
// 152: the target case (nothing to insert or merge); 131 inserts one sample
// in five, 165 merges one in eight.
BENCHMARK(BM_ResampleHour)->Arg(152)->Arg(131)->Arg(165)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
