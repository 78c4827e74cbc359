// The searching ADPCM encoder against the plain one, in the same run, on
// speech of espeak-ng in several voices brought to 9600 samples/s in 16 bits
// by sox: for each level and width, the gain in segmental SNR (the decoded
// data against the 16-bit source) over the plain encoder, its mean and its
// smallest over the voices, and the speed as a multiple of real time on one
// core; then whether the targets hold, and the encoder's memory after a
// minute and after an hour of input.
//
// For quick trials: VARKEL_SEARCH_LEVELS="3 6" measures only those levels
// (level 0, the reference, always), VARKEL_SEARCH_REPS=1 times each once,
// VARKEL_SEARCH_QUICK=1 skips the hour of the memory check.
#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/adpcm.h"
#include "core/adpcm_search.h"
#include "tests/lib/segmental_snr.h"

namespace {

namespace fs = std::filesystem;
using namespace varkel;
using Samples = std::vector<std::int16_t>;

constexpr const char* kText =
    "Hello. You have reached the voice mailbox of the sales office. Please leave your name, "
    "your number and a short message after the tone, and we will call you back as soon as we can. "
    "Thank you for calling.";
constexpr const char* kVoices[] = {"en", "en-us+f3", "en+m7", "de+f2", "fr+m3"};

struct Target {
  int level;
  double meanGain[2];  // 2-bit, 3-bit
  double leastGain;    // of every voice, 0 for none
  double speed;        // times real time
};
constexpr Target kTargets[] = {{AdpcmSearchEncoder::kDefaultLevel, {2.5, 3.0}, 1.5, 100},
                               {AdpcmSearchEncoder::kMaxLevel, {3.3, 4.3}, 0, 10}};

// The voice's speech at 9600 samples/s, 16-bit; empty when it cannot be made.
Samples Speak(const fs::path& folder, const std::string& voice) {
  const fs::path wav = folder / (voice + ".wav"), raw = folder / (voice + ".raw");
  const std::string make = "espeak-ng -v '" + voice + "' -w '" + wav.string() + "' '" + kText +
                           "' 2>/dev/null && sox -D '" + wav.string() + "' -r 9600 -c 1 -b 16 -e signed '" +
                           raw.string() + "' 2>/dev/null";
  if (std::system(make.c_str()) != 0) return {};
  std::ifstream in(raw, std::ios::binary);
  std::vector<char> bytes((std::istreambuf_iterator<char>(in)), {});
  Samples s(bytes.size() / 2);
  for (std::size_t i = 0; i < s.size(); ++i)
    s[i] = static_cast<std::int16_t>(static_cast<std::uint8_t>(bytes[2 * i]) | (bytes[2 * i + 1] << 8));
  return s;
}

double CpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

std::vector<std::uint8_t> EncodeAll(std::uint8_t bits, int level, const Samples& in) {
  std::vector<std::uint8_t> out(AdpcmSearchEncoder::MaxBytes(in.size()));
  AdpcmSearchEncoder e(bits, level);
  std::size_t n = e.Encode(in.data(), in.size(), out.data());
  n += e.Finish(out.data() + n);
  out.resize(n);
  return out;
}

double Snr(std::uint8_t bits, const std::vector<std::uint8_t>& data, const Samples& source) {
  AdpcmCoder coder(bits);
  std::vector<std::uint8_t> played(data.size() * 4 + 8);
  const std::size_t n = bits == 1 ? data.size() : data.size() / 3;
  if (bits == 1)
    DecodeAdpcm2(coder, data.data(), n, played.data());
  else
    DecodeAdpcm3(coder, data.data(), n, played.data());
  std::vector<double> y(bits == 1 ? 4 * n : 8 * n);
  for (std::size_t i = 0; i < y.size(); ++i) y[i] = (played[i] - 128) * 256.0;
  return testsignal::SegmentalSnr(std::span<const std::int16_t>(source), std::span<const double>(y), 9600);
}

struct Row {
  double meanGain = 0, leastGain = 1e9, speed = 0;
};

// Bytes the allocator has handed out and not taken back.
std::size_t HeapInUse() { return mallinfo2().uordblks; }

}  // namespace

int main() {
  const char* reps_text = std::getenv("VARKEL_SEARCH_REPS");
  const int reps = reps_text ? std::max(1, std::atoi(reps_text)) : 3;
  char folder_name[] = "/tmp/varkel-bench-search-XXXXXX";
  if (!mkdtemp(folder_name)) {
    std::perror("bench_search: mkdtemp");
    return 1;
  }
  const fs::path folder = folder_name;
  std::vector<Samples> speech;
  std::vector<std::string> voices;
  for (const char* v : kVoices) {
    Samples s = Speak(folder, v);
    if (s.empty()) continue;
    speech.push_back(std::move(s));
    voices.push_back(v);
  }
  std::error_code ignored;
  fs::remove_all(folder, ignored);
  if (speech.empty()) {
    std::puts("bench_search: no speech (espeak-ng and sox are needed); nothing measured");
    return 0;
  }
  double seconds = 0;
  for (const Samples& s : speech) seconds += static_cast<double>(s.size()) / 9600;
  std::printf("searching ADPCM encoder: %zu voices (", voices.size());
  for (std::size_t i = 0; i < voices.size(); ++i) std::printf("%s%s", i ? ", " : "", voices[i].c_str());
  std::printf("), %.1f s of speech at 9600 samples/s, 16-bit\n", seconds);
  std::printf("gain: segmental SNR over the plain encoder (level 0), in dB, mean and least of the voices;\n"
              "speed: times real time on one core (CPU time, best of %d)\n\n", reps);
  std::printf("level  2-bit gain (least)  speed    3-bit gain (least)  speed\n");

  bool wanted[AdpcmSearchEncoder::kMaxLevel + 1] = {true};
  if (const char* levels = std::getenv("VARKEL_SEARCH_LEVELS")) {
    for (const char* p = levels; *p;) {
      char* end = nullptr;
      const long l = std::strtol(p, &end, 10);
      if (end == p) {
        ++p;
        continue;
      }
      if (l >= 0 && l <= AdpcmSearchEncoder::kMaxLevel) wanted[l] = true;
      p = end;
    }
  } else {
    std::fill(std::begin(wanted), std::end(wanted), true);
  }

  Row rows[AdpcmSearchEncoder::kMaxLevel + 1][2];
  std::vector<double> plain[2];
  for (int level = 0; level <= AdpcmSearchEncoder::kMaxLevel; ++level) {
    if (!wanted[level]) continue;
    for (int w = 0; w < 2; ++w) {
      const auto bits = static_cast<std::uint8_t>(w + 1);
      Row& r = rows[level][w];
      double cpu = 0, gain = 0;
      for (std::size_t f = 0; f < speech.size(); ++f) {
        double best = 1e9;
        std::vector<std::uint8_t> data;
        for (int rep = 0; rep < reps; ++rep) {
          const double start = CpuSeconds();
          data = EncodeAll(bits, level, speech[f]);
          best = std::min(best, CpuSeconds() - start);
        }
        cpu += best;
        const double snr = Snr(bits, data, speech[f]);
        if (level == 0) plain[w].push_back(snr);
        const double g = snr - plain[w][f];
        gain += g;
        r.leastGain = std::min(r.leastGain, g);
      }
      r.meanGain = gain / static_cast<double>(speech.size());
      r.speed = seconds / cpu;
    }
    std::printf("%5d  %+9.2f (%+5.2f)  %6.0fx   %+9.2f (%+5.2f)  %6.0fx%s\n", level, rows[level][0].meanGain,
                rows[level][0].leastGain, rows[level][0].speed, rows[level][1].meanGain, rows[level][1].leastGain,
                rows[level][1].speed,
                level == AdpcmSearchEncoder::kDefaultLevel ? "  (default)"
                : level == AdpcmSearchEncoder::kMaxLevel  ? "  (best)"
                                                          : "");
  }
  auto mean = [](const std::vector<double>& v) {
    double s = 0;
    for (double x : v) s += x;
    return v.empty() ? 0 : s / static_cast<double>(v.size());
  };
  std::printf("plain encoder's segmental SNR: %.2f dB (2-bit), %.2f dB (3-bit), mean of the voices\n", mean(plain[0]),
              mean(plain[1]));
  // A converter that takes the high byte of each sample, not the nearest
  // 8-bit value, loses this much more before the coder sees the sound: gains
  // measured against such a reference are larger by as much.
  std::vector<double> truncated[2];
  for (int w = 0; w < 2; ++w) {
    const auto bits = static_cast<std::uint8_t>(w + 1);
    for (std::size_t f = 0; f < speech.size(); ++f) {
      std::vector<std::uint8_t> bytes(speech[f].size()), data(speech[f].size());
      for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>((speech[f][i] >> 8) + 128);
      AdpcmCoder coder(bits);
      data.resize(EncodeAdpcm(coder, bytes.data(), bytes.size(), data.data()));
      truncated[w].push_back(Snr(bits, data, speech[f]));
    }
  }
  std::printf("the same on samples cut to their high byte: %.2f dB (2-bit), %.2f dB (3-bit)\n\n",
              mean(truncated[0]), mean(truncated[1]));

  for (const Target& t : kTargets) {
    if (!wanted[t.level]) continue;
    for (int w = 0; w < 2; ++w) {
      const Row& r = rows[t.level][w];
      const bool gain = r.meanGain >= t.meanGain[w], least = r.leastGain >= t.leastGain, speed = r.speed >= t.speed;
      std::printf("level %d, %d-bit: mean gain %+.2f dB (target %+.1f) %s", t.level, w + 2, r.meanGain,
                  t.meanGain[w], gain ? "holds" : "MISSED");
      if (t.leastGain > 0)
        std::printf("; least %+.2f dB (target %+.1f) %s", r.leastGain, t.leastGain, least ? "holds" : "MISSED");
      std::printf("; %.0fx real time (target %.0fx) %s\n", r.speed, t.speed, speed ? "holds" : "MISSED");
    }
  }

  if (std::getenv("VARKEL_SEARCH_QUICK")) return 0;
  // Memory: the encoder's heap after a minute and after an hour of speech
  // fed in blocks of 4096 samples, at the default level.
  const std::size_t before = HeapInUse();
  std::size_t after_minute = 0;
  {
    AdpcmSearchEncoder e(1, AdpcmSearchEncoder::kDefaultLevel);
    std::vector<std::uint8_t> out(AdpcmSearchEncoder::MaxBytes(4096));
    const Samples& s = speech.front();
    std::size_t fed = 0, at = 0;
    while (fed < 9600u * 3600) {
      const std::size_t take = std::min<std::size_t>(4096, s.size() - at);
      e.Encode(s.data() + at, take, out.data());
      fed += take;
      at = (at + take) % s.size();
      if (after_minute == 0 && fed >= 9600u * 60) after_minute = HeapInUse() - before;
    }
    std::printf("\nmemory of the encoder (2-bit, level %d): %zu bytes after a minute, %zu after an hour\n",
                AdpcmSearchEncoder::kDefaultLevel, after_minute, HeapInUse() - before);
  }
  return 0;
}
