// zvdconv on an hour of 44.1 kHz stereo 16-bit FLAC: to 2-bit ZVD and back to
// FLAC, each run as the real program in a child process. Prints how many
// times faster than real time each way runs (its CPU time), and the child's
// peak resident memory; the same for six minutes, to show the memory does
// not grow with the length. Targets: 200 times real time or more, memory
// under 32 MB.
//
// Then the wall time of each way, best of several, beside the peers run on
// the same samples: FLAC to ZVD against `flac -d` alone and against ffmpeg
// decoding into lintopvf and pvftormd (targets: at most 1.0 and 0.9 of
// theirs), ZVD to FLAC at 44.1 kHz against `flac -5` (at most 1.0); and
// against zvdconv's own one-thread path in this process, the reference
// where a peer is missing.
//
// The targets are for the coding the peers do, the plain encoder
// (--search 0). What the default search for such sources costs on top is
// shown beside them: it is bound by one core, and bench_search holds its
// own speed target.
#include <sndfile.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <functional>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "core/rmd.h"
#include "tools/zvdconv/convert.h"

extern char** environ;

namespace fs = std::filesystem;

namespace {

constexpr int kRate = 44100;

// Something like speech: a voiced tone whose pitch wanders, in syllables of
// about a quarter second, a little noise, the two channels slightly apart.
bool MakeSound(const fs::path& path, int seconds) {
  if (fs::exists(path)) return true;
  const fs::path part = path.string() + ".part";
  SF_INFO info{};
  info.samplerate = kRate;
  info.channels = 2;
  info.format = SF_FORMAT_FLAC | SF_FORMAT_PCM_16;
  SNDFILE* sf = sf_open(part.c_str(), SFM_WRITE, &info);
  if (!sf) return false;
  double level = 0.0;
  sf_command(sf, SFC_SET_COMPRESSION_LEVEL, &level, sizeof level);
  constexpr int kTable = 4096;
  std::array<float, kTable> wave{};
  for (int i = 0; i < kTable; ++i) {
    double v = 0;
    for (int h = 1; h <= 8; ++h) v += std::sin(2 * M_PI * h * i / kTable) / h;
    wave[i] = static_cast<float>(v * 0.3);
  }
  std::vector<short> block(2 * 4096);
  double phase = 0;
  unsigned noise = 1;
  for (long long frame = 0, total = 1LL * seconds * kRate; frame < total;) {
    const int n = static_cast<int>(std::min<long long>(4096, total - frame));
    for (int i = 0; i < n; ++i, ++frame) {
      const double t = static_cast<double>(frame) / kRate;
      const double pitch = 120 + 40 * std::sin(2 * M_PI * 0.3 * t);
      phase += pitch / kRate;
      phase -= std::floor(phase);
      const double syllable = 0.5 + 0.5 * std::sin(2 * M_PI * 4 * t);
      noise = noise * 1103515245u + 12345u;
      const double v = wave[static_cast<int>(phase * kTable)] * syllable + ((noise >> 16) % 200 - 100) * 1e-4;
      block[2 * i] = static_cast<short>(v * 20000);
      block[2 * i + 1] = static_cast<short>(v * 18000);
    }
    if (sf_writef_short(sf, block.data(), n) != n) {
      sf_close(sf);
      return false;
    }
  }
  if (sf_close(sf) != 0) return false;
  fs::rename(part, path);
  return true;
}

struct Run {
  double cpuSeconds = 0;
  double peakMb = 0;
  bool ok = false;
};

// `search` is the level of --search, or empty for the source's own.
Run Zvdconv(const std::string& from, const std::string& to, const std::string& search = "0") {
  const std::string program = VARKEL_ZVDCONV;
  std::vector<char*> argv = {const_cast<char*>(program.c_str()), const_cast<char*>("-q")};
  if (!search.empty()) {
    argv.push_back(const_cast<char*>("--search"));
    argv.push_back(const_cast<char*>(search.c_str()));
  }
  for (const std::string* a : {&from, &to}) argv.push_back(const_cast<char*>(a->c_str()));
  argv.push_back(nullptr);
  pid_t pid;
  Run r;
  if (posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ) != 0) return r;
  int status = 0;
  struct rusage usage {};
  if (wait4(pid, &status, 0, &usage) != pid) return r;
  r.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  r.cpuSeconds = usage.ru_utime.tv_sec + usage.ru_utime.tv_usec / 1e6 + usage.ru_stime.tv_sec +
                  usage.ru_stime.tv_usec / 1e6;
  r.peakMb = usage.ru_maxrss / 1024.0;  // kilobytes on Linux
  return r;
}

double WallSeconds(const std::function<bool()>& run, int rounds = 3) {
  double best = 1e9;
  for (int i = 0; i < rounds; ++i) {
    const auto t0 = std::chrono::steady_clock::now();
    if (!run()) return -1;
    best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
  }
  return best;
}

bool Shell(const std::string& command) {
  const char* argv[] = {"/bin/sh", "-c", command.c_str(), nullptr};
  pid_t pid;
  int status = 0;
  return posix_spawn(&pid, "/bin/sh", nullptr, nullptr, const_cast<char**>(argv), environ) == 0 &&
         waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

bool Installed(const std::string& program) { return Shell("command -v " + program + " > /dev/null 2>&1"); }

// Into ZVD with the plain encoder unless `search` says otherwise.
bool Convert(const std::string& from, const std::string& to, bool pipelined, int rate = 0, int search = 0) {
  varkel::zvdconv::Options options;
  options.pipelined = pipelined;
  options.rate = rate;
  options.search = search;
  return varkel::zvdconv::ConvertFile(from, to, varkel::zvdconv::KindOf(to), options).exitCode == 0;
}

void Row(const char* what, double ours, const char* other, double theirs, double target) {
  if (theirs < 0) {
    std::printf("  %-34s %7.2f s   %-28s not installed\n", what, ours, other);
    return;
  }
  std::printf("  %-34s %7.2f s   %-28s %7.2f s   ratio %5.2f (target: %.1f or less)%s\n", what, ours, other,
              theirs, ours / theirs, target, ours / theirs <= target ? "" : "  MISSED");
}

// Wall times on the hour of sound, the files in memory where there is a tmpfs.
void WallTimes(const fs::path& flac) {
  const fs::path base = fs::is_directory("/dev/shm") ? fs::path("/dev/shm") : fs::temp_directory_path();
  std::string tmpl = (base / "varkel-bench-sound-XXXXXX").string();
  if (!mkdtemp(tmpl.data())) return;
  const fs::path dir = tmpl;
  const std::string zvd = (dir / "hour.zvd").string(), back = (dir / "back.flac").string();
  const std::string wav44 = (dir / "hour44.wav").string();
  std::printf("\nwall time on an hour, best of 3 (%s; the sound in %s)\n", flac.c_str(), dir.c_str());

  const double one_in = WallSeconds([&] { return Convert(flac, zvd, false); });
  const double ours_in = WallSeconds([&] { return Convert(flac, zvd, true); });
  const double searching = WallSeconds([&] { return Convert(flac, zvd, true, 0, -1); }, 1);
  const double one_out = WallSeconds([&] { return Convert(zvd, back, false, 44100); });
  const double ours_out = WallSeconds([&] { return Convert(zvd, back, true, 44100); });
  // The same samples the FLAC target gets, for the flac program to code.
  Convert(zvd, wav44, true, 44100);

  const bool flac_there = Installed("flac");
  const double flac_d = flac_there ? WallSeconds([&] { return Shell("flac -d -s -f -c '" + flac.string() + "' > /dev/null"); }) : -1;
  const double flac_5 =
      flac_there ? WallSeconds([&] { return Shell("flac -5 -s -f -o '" + (dir / "peer.flac").string() + "' '" + wav44 + "'"); }) : -1;
  double ffmpeg = -1;
  if (Installed("ffmpeg") && Installed("lintopvf") && Installed("pvftormd")) {
    std::string modem(varkel::RmdHeader::kModemType);
    std::replace(modem.begin(), modem.end(), ' ', '_');
    ffmpeg = WallSeconds([&] {
      return Shell("ffmpeg -v quiet -i '" + flac.string() + "' -ac 1 -ar 9600 -f s16le - | lintopvf -W -S -I -s 9600 | "
                   "pvftormd " + modem + " 2 > '" + (dir / "peer.rmd").string() + "'");
    });
  }
  Row("FLAC to 2-bit ZVD, three threads", ours_in, "one thread", one_in, 1.0);
  Row("", ours_in, "flac -d alone", flac_d, 1.0);
  Row("", ours_in, "ffmpeg | lintopvf | pvftormd", ffmpeg, 0.9);
  if (flac_d > 0)
    std::printf("  %-34s %7.2f s   %-28s %7.2f s   ratio %5.2f (no target: one core searches)\n",
                "the same, default search level", searching, "flac -d alone", flac_d, searching / flac_d);
  else
    std::printf("  %-34s %7.2f s\n", "the same, default search level", searching);
  Row("ZVD to FLAC 44.1 kHz, three threads", ours_out, "one thread", one_out, 1.0);
  Row("", ours_out, "flac -5 on the same samples", flac_5, 1.0);
  fs::remove_all(dir);
}

}  // namespace

int main() {
  const fs::path dir = VARKEL_BENCH_DIR;
  std::printf("zvdconv, 44.1 kHz stereo 16-bit FLAC to 2-bit ZVD (plain encoder) and back to FLAC\n");
  std::printf("  (target: 200 times real time or more on one core, peak memory under 32 MB)\n");
  bool all_ok = true;
  for (int seconds : {360, 3600}) {
    const fs::path flac = dir / ("sound-" + std::to_string(seconds) + "s.flac");
    if (!MakeSound(flac, seconds)) {
      std::fprintf(stderr, "bench_zvdconv_sound: cannot write %s\n", flac.c_str());
      return 1;
    }
    const std::string zvd = (dir / "sound.zvd").string(), back = (dir / "sound-back.flac").string();
    for (auto [label, from, to] : {std::array<std::string, 3>{"to ZVD ", flac.string(), zvd},
                                   std::array<std::string, 3>{"to FLAC", zvd, back}}) {
      const Run r = Zvdconv(from, to);
      if (!r.ok) {
        std::fprintf(stderr, "bench_zvdconv_sound: zvdconv %s %s failed\n", from.c_str(), to.c_str());
        return 1;
      }
      const double ratio = seconds / r.cpuSeconds;
      const bool ok = ratio >= 200 && r.peakMb < 32;
      all_ok = all_ok && ok;
      std::printf("  %4d s %s: %7.2f s CPU, %7.0f x real time, peak %5.1f MB%s\n", seconds, label.c_str(),
                  r.cpuSeconds, ratio, r.peakMb, ok ? "" : "  (below target)");
    }
    fs::remove(zvd);
    fs::remove(back);
  }
  std::printf("  %s\n", all_ok ? "targets met" : "TARGETS MISSED");
  {
    const fs::path flac = dir / "sound-360s.flac";
    const std::string zvd = (dir / "sound.zvd").string();
    const Run r = Zvdconv(flac.string(), zvd, "");
    if (r.ok)
      std::printf("  the 360 s to ZVD at the default search level: %.2f s CPU, %.0f x real time, peak %.1f MB\n",
                  r.cpuSeconds, 360 / r.cpuSeconds, r.peakMb);
    fs::remove(zvd);
  }
  WallTimes(dir / "sound-3600s.flac");
  return 0;
}
