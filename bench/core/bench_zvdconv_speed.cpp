// zvdconv, the whole process, against a plain loop of the same coder over
// the same samples in memory, timed in the same run: an hour of speech
// encoded to 2-bit and 3-bit ZVD, and decoded to VOC and to WAV. The target
// is a ratio of 0.8 or more for each (loop time / zvdconv time). Then WAV to
// ZVD against VOC to ZVD of the same sound, both by zvdconv: at most 1.1.
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "core/adpcm.h"
#include "core/le.h"
#include "core/voc_blocks.h"
#include "core/wav.h"
#include "core/zvd.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using namespace varkel;

constexpr std::size_t kSamples = 9600u * 60 * 60;

// Voiced stretches with pauses, not a pure tone: the coder's step moves.
std::vector<std::uint8_t> Speech() {
  std::vector<std::uint8_t> s(kSamples);
  std::uint32_t noise = 1;
  for (std::size_t i = 0; i < s.size(); ++i) {
    noise = noise * 1664525u + 1013904223u;
    const double envelope = 0.5 + 0.5 * std::sin(i * 0.0007);
    const double v = envelope * (45 * std::sin(i * 0.083) + 25 * std::sin(i * 0.29)) + ((noise >> 24) & 7) - 3.5;
    s[i] = static_cast<std::uint8_t>(std::clamp(128.0 + v, 0.0, 255.0));
  }
  return s;
}

// The reference: a plain loop of the coder over arrays, a sample at a time.
std::size_t EncodeLoop(const std::uint8_t* in, std::size_t n, std::uint8_t bits, std::uint8_t* out) {
  AdpcmCoder coder(bits);
  std::uint8_t* to = out;
  for (std::size_t i = 0; i < n; ++i) coder.EncodeSample(in[i], [&to](std::uint8_t b) { *to++ = b; });
  return static_cast<std::size_t>(to - out);
}

std::size_t DecodeLoop(const std::uint8_t* in, std::size_t n, std::uint8_t bits, std::uint8_t* out) {
  AdpcmCoder coder(bits);
  std::uint8_t* to = out;
  if (bits == 1) {
    for (std::size_t i = 0; i < n; ++i)
      for (std::uint8_t code : UnpackAdpcm2(in[i])) *to++ = coder.DecodeSample(code);
  } else {
    for (std::size_t i = 0; i + 2 < n; i += 3)
      for (std::uint8_t code : UnpackAdpcm3(in[i], in[i + 1], in[i + 2])) *to++ = coder.DecodeSample(code);
  }
  return static_cast<std::size_t>(to - out);
}

std::vector<std::uint8_t> Encode(const std::vector<std::uint8_t>& samples, std::uint8_t bits) {
  std::vector<std::uint8_t> out(samples.size());
  out.resize(EncodeLoop(samples.data(), samples.size(), bits, out.data()));
  return out;
}

void WriteFile(const std::string& path, const std::vector<std::uint8_t>& head, const std::vector<std::uint8_t>& body) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  std::fwrite(head.data(), 1, head.size(), f);
  std::fwrite(body.data(), 1, body.size(), f);
  std::fclose(f);
}

// A VOC file of one sound block, continued in type-2 blocks past 24 bits.
void WriteVoc(const std::string& path, const std::vector<std::uint8_t>& samples) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  std::fwrite(kVocFileHeader.data(), 1, kVocFileHeader.size(), f);
  std::size_t done = 0;
  while (done < samples.size()) {
    const std::size_t n = std::min<std::size_t>(samples.size() - done, 0xFFFF00);
    std::uint8_t head[6];
    head[0] = done == 0 ? 1 : 2;
    Put24(head + 1, static_cast<std::uint32_t>(done == 0 ? n + 2 : n));
    head[4] = kVocTimeConstant;
    head[5] = 0;
    std::fwrite(head, 1, done == 0 ? 6 : 4, f);
    std::fwrite(samples.data() + done, 1, n, f);
    done += n;
  }
  std::fputc(0, f);
  std::fclose(f);
}

// The same sound as an 11025 Hz WAV: ten bytes for every nine samples, which
// the converter takes back to nine (the ninth the mean of two equal bytes).
void WriteWav(const std::string& path, const std::vector<std::uint8_t>& samples) {
  std::vector<std::uint8_t> bytes;
  bytes.reserve(samples.size() / 9 * 10 + 10);
  for (std::size_t i = 0; i < samples.size(); ++i) {
    bytes.push_back(samples[i]);
    if (i % 9 == 8) bytes.push_back(samples[i]);
  }
  const auto head = MakeWavHeader(static_cast<std::uint32_t>(bytes.size()));
  WriteFile(path, {head.begin(), head.end()}, bytes);
}

// The best of nine rounds of each, the two taken in turns, so that a noisy
// moment of the machine weighs on both alike.
constexpr int kRounds = 9;

struct Pair {
  double loop = 1e9, process = 1e9;
};

// Every round converts into a fresh target, as the first does: freeing the
// result of the round before is the kernel's work, not the converter's.
Pair Timed(const std::function<void()>& loop, const std::string& target,
           const std::function<void()>& process, const std::string& loop_target = {}) {
  auto seconds = [](const std::function<void()>& run) {
    const auto t0 = std::chrono::steady_clock::now();
    run();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  };
  Pair best;
  for (int round = 0; round < kRounds; ++round) {
    if (!loop_target.empty()) fs::remove(loop_target);
    best.loop = std::min(best.loop, seconds(loop));
    fs::remove(target);
    best.process = std::min(best.process, seconds(process));
  }
  return best;
}

void Zvdconv(std::vector<std::string> args) {
  std::vector<char*> argv;
  std::string program = VARKEL_ZVDCONV;
  argv.push_back(program.data());
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid;
  int status = 0;
  if (posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ) != 0 ||
      waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::fprintf(stderr, "bench_zvdconv_speed: zvdconv failed\n");
    std::exit(1);
  }
}

}  // namespace

int main() {
  // In memory where there is a tmpfs: the flush before the rename then costs
  // nothing, and the figure is the converter's, not the disk's.
  const fs::path base = fs::is_directory("/dev/shm") ? fs::path("/dev/shm") : fs::temp_directory_path();
  std::string tmpl = (base / "varkel-bench-XXXXXX").string();
  const fs::path dir = mkdtemp(tmpl.data());
  const std::string voc = (dir / "hour.voc").string();
  const std::string out = (dir / "out").string();
  const auto samples = Speech();
  WriteVoc(voc, samples);
  std::vector<std::uint8_t> decoded(kSamples + 16);

  std::printf("zvdconv on an hour of speech against a plain loop of the coder in memory (best of %d)\n", kRounds);
  std::printf("  %-22s %10s %10s %7s\n", "", "loop ms", "zvdconv ms", "ratio");
  for (std::uint8_t bits : {1, 2}) {
    const std::string zvd = (dir / ("hour" + std::to_string(bits + 1) + ".zvd")).string();
    const auto data = Encode(samples, bits);
    const auto h = ZvdHeader::Make(bits);
    WriteFile(zvd, {h.bytes.begin(), h.bytes.end()}, data);
    const std::string b = std::to_string(bits + 1);

    auto report = [](const std::string& what, Pair t) {
      std::printf("  %-22s %10.0f %10.0f %7.2f\n", what.c_str(), t.loop * 1000, t.process * 1000, t.loop / t.process);
    };
    std::vector<std::uint8_t> coded(kSamples);
    auto encode_loop = [&] { EncodeLoop(samples.data(), kSamples, bits, coded.data()); };
    auto decode_loop = [&] { DecodeLoop(data.data(), data.size(), bits, decoded.data()); };
    report(b + "-bit encode", Timed(encode_loop, out + ".zvd", [&] { Zvdconv({voc, out + ".zvd", "--bits", b}); }));
    report(b + "-bit decode to VOC", Timed(decode_loop, out + ".voc", [&] { Zvdconv({zvd, out + ".voc"}); }));
    report(b + "-bit decode to WAV", Timed(decode_loop, out + ".wav", [&] { Zvdconv({zvd, out + ".wav"}); }));
  }
  std::printf("  target: a ratio of 0.8 or more in every row\n");

  const std::string wav = (dir / "hour.wav").string();
  WriteWav(wav, samples);
  const Pair t = Timed([&] { Zvdconv({voc, out + "-voc.zvd"}); }, out + ".zvd", [&] { Zvdconv({wav, out + ".zvd"}); },
                 out + "-voc.zvd");
  std::printf("  %-22s %10s %10s %7s\n", "", "VOC ms", "WAV ms", "ratio");
  std::printf("  %-22s %10.0f %10.0f %7.2f\n", "2-bit encode", t.loop * 1000, t.process * 1000, t.process / t.loop);
  std::printf("  target: WAV / VOC at most 1.1\n");
  fs::remove_all(dir);
  return 0;
}
