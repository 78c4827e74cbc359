// The four file conversions of a 60-minute recording, one core each:
// samples per second, and the peak memory of the process (the converters
// stream through fixed buffers, so it stays flat whatever the file's size).
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "core/adpcm.h"
#include "core/voc_codec.h"
#include "core/wav.h"
#include "core/wav_codec.h"
#include "core/zvd.h"

namespace {

namespace fs = std::filesystem;
using namespace varkel;

constexpr std::uint64_t kSamples = 9600ull * 60 * 60;

// Owns a temporary directory with the same hour of sound in three formats. The constructor writes
// the sources and the destructor deletes the directory with everything in it, the conversion
// results included.
struct Files {
  fs::path dir;
  std::string zvd, voc, wav, out;

  Files() {
    // mkdtemp replaces the X's in place, so the template must be a writable string.
    std::string tmpl = (fs::temp_directory_path() / "varkel-bench-XXXXXX").string();
    dir = mkdtemp(tmpl.data());
    zvd = (dir / "hour.zvd").string();
    voc = (dir / "hour.voc").string();
    wav = (dir / "hour.wav").string();
    out = (dir / "out").string();
    WriteSources();
  }
  ~Files() { fs::remove_all(dir); }

  // Written in pieces, so that building them does not raise the peak memory.
  void WriteSources() {
    std::FILE* z = std::fopen(zvd.c_str(), "wb");
    std::FILE* v = std::fopen(voc.c_str(), "wb");
    std::FILE* w = std::fopen(wav.c_str(), "wb");
    const auto zh = ZvdHeader::Make(1);
    std::fwrite(zh.bytes.data(), 1, zh.bytes.size(), z);
    // VOC: one block per 16 million samples, each under the 3-byte length.
    static const char kHead[] = "Creative Voice File\x1a\x1a\x00\x0a\x01\x29\x11";
    // The length is given as 26 because the header contains a zero byte, where strlen would stop;
    // the literal's own terminating zero is left out.
    std::fwrite(kHead, 1, 26, v);
    const auto wh = MakeWavHeader(static_cast<std::uint32_t>(kSamples));
    std::fwrite(wh.data(), 1, wh.size(), w);

    // One coder serves all chunks, so the ZVD data is a single continuous stream; a new one per
    // chunk would reset its state at each boundary.
    AdpcmCoder coder(1);
    std::vector<std::uint8_t> chunk(1 << 16), packed;
    std::uint64_t done = 0, in_block = 0;
    constexpr std::uint64_t kBlock = 16000000;
    while (done < kSamples) {
      const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(chunk.size(), kSamples - done));
      for (std::size_t i = 0; i < n; ++i) {
        // Uses the position in the whole recording, so the waves run on smoothly from chunk to
        // chunk.
        const double t = static_cast<double>(done + i);
        chunk[i] = static_cast<std::uint8_t>(128 + 50 * std::sin(t * 0.07) + 20 * std::sin(t * 0.31));
      }
      packed.clear();
      for (std::size_t i = 0; i < n; ++i) coder.EncodeSample(chunk[i], [&](std::uint8_t b) { packed.push_back(b); });
      std::fwrite(packed.data(), 1, packed.size(), z);
      for (std::size_t i = 0; i < n; ++i) {
        // Blocks end independently of chunks, so a header may be due in the middle of one. The
        // hour of 34560000 samples gives blocks of 16000000, 16000000 and 2560000.
        if (in_block == 0) {
          const std::uint64_t len = std::min(kBlock, kSamples - done - i);
          // The stored length also counts the two bytes that follow it. A full block has 16000002,
          // or 0xF42402, written low byte first as 02 24 F4.
          const std::uint8_t h[6] = {1, static_cast<std::uint8_t>(len + 2), static_cast<std::uint8_t>((len + 2) >> 8),
                                     static_cast<std::uint8_t>((len + 2) >> 16), 152, 0};
          std::fwrite(h, 1, 6, v);
          in_block = len;
        }
        std::fputc(chunk[i], v);
        --in_block;
      }
      std::fwrite(chunk.data(), 1, n, w);
      done += n;
    }
    // A zero type byte ends the VOC file's list of blocks.
    std::fputc(0, v);
    std::fclose(z);
    std::fclose(v);
    std::fclose(w);
  }
};

// Shared by the four benchmarks: the first to run writes the sources, ahead of its timed loop, and
// they are deleted at exit.
Files& Sources() {
  static Files files;
  return files;
}

void Report(benchmark::State& state, double samples) {
  state.counters["samples/s"] = benchmark::Counter(samples, benchmark::Counter::kIsIterationInvariantRate);
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  // Linux gives this in kilobytes. It is the peak since the process started, so it never falls
  // from one benchmark to the next and includes the writing of the sources.
  state.counters["peak_MB"] = static_cast<double>(u.ru_maxrss) / 1024.0;
}

void ZvdToVocHour(benchmark::State& state) {
  Files& f = Sources();
  for (auto _ : state) {
    // The codec lives inside the loop, so opening the files is part of the measured time. Each
    // pass writes to the same output name.
    VocCodec codec = OpenVocCodec(f.zvd, f.out + ".voc", 0, 10);
    if (codec.ZvdToVoc() != VocConvStatus::kOk) state.SkipWithError("conversion failed");
  }
  Report(state, static_cast<double>(kSamples));
}

void ZvdToWavHour(benchmark::State& state) {
  Files& f = Sources();
  for (auto _ : state) {
    WavCodec codec = OpenWavCodec(f.zvd, f.out + ".wav", 0, 10);
    if (codec.ZvdToWav() != WavConvStatus::kOk) state.SkipWithError("conversion failed");
  }
  Report(state, static_cast<double>(kSamples));
}

void VocToZvdHour(benchmark::State& state) {
  Files& f = Sources();
  for (auto _ : state) {
    // The result goes to out.zvd, apart from the source hour.zvd, which the other benchmarks still
    // need intact.
    VocCodec codec = OpenVocCodec(f.voc, f.out + ".zvd", 1, 10);
    if (codec.VocToZvd() != VocConvStatus::kOk) state.SkipWithError("conversion failed");
  }
  Report(state, static_cast<double>(kSamples));
}

void WavToZvdHour(benchmark::State& state) {
  Files& f = Sources();
  for (auto _ : state) {
    WavCodec codec = OpenWavCodec(f.wav, f.out + ".zvd", 1, 10);
    if (codec.WavToZvd() != WavConvStatus::kOk) state.SkipWithError("conversion failed");
  }
  Report(state, static_cast<double>(kSamples));
}

BENCHMARK(ZvdToVocHour)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(ZvdToWavHour)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(VocToZvdHour)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(WavToZvdHour)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
