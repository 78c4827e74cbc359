// zvdconv --to wav over 5,000 two-second voice files, the real program in a
// child process, best of several rounds. In memory (tmpfs): all jobs against
// --jobs 1 in the same run, target 8 times faster or more. On a disk folder
// (the build tree's; ext4 on the reference machine): all jobs against the
// peer, an xargs loop of pvftools on all cores writing without any sync,
// target at most 0.5 of its time; without pvftools, against --jobs 1.
#include <spawn.h>
#include <sys/statfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "core/adpcm.h"
#include "core/rmd.h"
#include "core/zvd.h"

// Times whole batch conversions in child processes and prints how the times compare. MakeFolder
// writes the input files, Best clears old results and times a callable several times, and Zvdconv
// and Pvftools are the callables that start the programs through Run. The main function does this
// first in a memory folder and then in a disk folder, removing each folder before it goes on. A
// run that fails ends the benchmark with status 1, while a missed target is only printed.
extern char** environ;

namespace fs = std::filesystem;
using namespace varkel;

namespace {

constexpr int kFiles = 5000;
constexpr int kRounds = 3;

// Two seconds of something like speech in 2-bit ADPCM: the same data under
// a ZVD header and under an RMD header.
std::vector<std::uint8_t> Data() {
  std::vector<std::uint8_t> out;
  // Width code 1 is the 2-bit format, four samples to a byte: 19200 samples fill exactly 4800
  // bytes, so no partly filled byte is left over at the end.
  AdpcmCoder coder(1);
  // A fixed seed makes the data the same in every run, so times can be compared. The unsigned
  // arithmetic below wraps by definition.
  std::uint32_t noise = 7;
  for (int i = 0; i < 2 * 9600; ++i) {
    noise = noise * 1664525u + 1013904223u;
    // The loudness factor runs from 0.2 to 1.0 and the noise adds 0 to 7, so v stays between 78
    // and 185 and fits the byte without clipping.
    const double v = 128 + 50 * std::sin(i * 0.07) * (0.6 + 0.4 * std::sin(i * 0.002)) + ((noise >> 28) & 7);
    coder.EncodeSample(static_cast<std::uint8_t>(v), [&](std::uint8_t b) { out.push_back(b); });
  }
  return out;
}

void Write(const fs::path& path, std::span<const std::uint8_t> head, const std::vector<std::uint8_t>& body) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) {
    std::fprintf(stderr, "bench_zvdconv_batch: cannot write %s\n", path.c_str());
    std::exit(1);
  }
  std::fwrite(head.data(), 1, head.size(), f);
  std::fwrite(body.data(), 1, body.size(), f);
  std::fclose(f);
}

struct Folder {
  fs::path dir;
  std::vector<std::string> zvd, rmd;
};

Folder MakeFolder(const fs::path& base) {
  // mkdtemp writes the final name over the X's in place, which is why the template is a modifiable
  // string.
  std::string tmpl = (base / "varkel-bench-batch-XXXXXX").string();
  if (!mkdtemp(tmpl.data())) {
    std::fprintf(stderr, "bench_zvdconv_batch: no folder in %s\n", base.c_str());
    std::exit(1);
  }
  Folder f{tmpl, {}, {}};
  const auto body = Data();
  const auto zvd_head = ZvdHeader::Make(1);
  const auto rmd_head = RmdHeader::ForZvd(1).bytes;
  fs::create_directory(f.dir / "zvd");
  fs::create_directory(f.dir / "rmd");
  for (int i = 0; i < kFiles; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "MSG%04d", i);
    // Both lists get the same base names in the same order, MSG0000 to MSG4999, in separate
    // folders, so the results of one set cannot overwrite those of the other.
    f.zvd.push_back((f.dir / "zvd" / (std::string(name) + ".zvd")).string());
    f.rmd.push_back((f.dir / "rmd" / (std::string(name) + ".rmd")).string());
    Write(f.zvd.back(), zvd_head.bytes, body);
    Write(f.rmd.back(), rmd_head, body);
  }
  return f;
}

// Deletes the .wav files in both folders, so that each round has to create its results anew. The
// sync writes out what earlier work left pending, which would otherwise slow the round that
// follows.
void RemoveResults(const Folder& f) {
  for (const char* sub : {"zvd", "rmd"})
    for (const auto& e : fs::directory_iterator(f.dir / sub))
      if (e.path().extension() == ".wav") fs::remove(e.path());
  ::sync();
}

// Takes the arguments by value because argv points into these strings, which must live until the
// child has started. posix_spawn does not search PATH, so the first argument has to be a path.
// True means a normal exit with status 0; death by a signal counts as failure.
bool Run(std::vector<std::string> args) {
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid;
  int status = 0;
  return posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) == 0 && waitpid(pid, &status, 0) == pid &&
         WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Keeps the shortest round, the one least disturbed by other work on the machine.
double Best(const Folder& f, const std::function<bool()>& run) {
  double best = 1e9;
  for (int round = 0; round < kRounds; ++round) {
    // Stands before the clock is read, so clearing up is not part of the measured time.
    RemoveResults(f);
    const auto t0 = std::chrono::steady_clock::now();
    if (!run()) {
      std::fprintf(stderr, "bench_zvdconv_batch: a run failed\n");
      std::exit(1);
    }
    best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
  }
  return best;
}

// All the paths go on one command line, so a single process handles the whole batch and spreads it
// over its jobs.
bool Zvdconv(const std::vector<std::string>& files, unsigned jobs) {
  std::vector<std::string> args = {VARKEL_ZVDCONV, "--to", "wav", "-q", "--jobs", std::to_string(jobs)};
  args.insert(args.end(), files.begin(), files.end());
  return Run(args);
}

// The peer: rmdtopvf | pvftowav for each file, xargs spreading them on all
// cores, sixteen files to a shell.
bool Pvftools(const Folder& f, unsigned jobs) {
  // The last "sh" becomes $0 of the inner shell; without it the first file of each group would be
  // taken as $0 and skipped. ${f%.rmd}.wav turns MSG0007.rmd into MSG0007.wav. The exit 1 makes
  // xargs end with an error, so Run returns false.
  const std::string script = "cd '" + (f.dir / "rmd").string() +
                             "' && ls | grep '\\.rmd$' | xargs -P " + std::to_string(jobs) +
                             " -n 16 sh -c 'for f; do rmdtopvf \"$f\" | pvftowav > \"${f%.rmd}.wav\" || exit 1; done' sh";
  return Run({"/bin/sh", "-c", script});
}

bool HasPvftools() { return access("/usr/bin/rmdtopvf", X_OK) == 0 && access("/usr/bin/pvftowav", X_OK) == 0; }

// The name only labels the printed line. An unlisted type is shown as its hexadecimal number, and
// a failed query as "?".
std::string FileSystem(const fs::path& dir) {
  struct statfs s {};
  if (statfs(dir.c_str(), &s) != 0) return "?";
  switch (s.f_type) {
    case 0x01021994: return "tmpfs";
    case 0xEF53: return "ext4";
    case 0x9123683E: return "btrfs";
    case 0x58465342: return "xfs";
    case 0x794c7630: return "overlay";
    default: {
      char b[16];
      std::snprintf(b, sizeof b, "0x%lx", static_cast<unsigned long>(s.f_type));
      return b;
    }
  }
}

}  // namespace

int main() {
  // hardware_concurrency may return 0 when the count is unknown; the floor of 1 keeps the job
  // count valid.
  const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
  std::printf("zvdconv --to wav over %d two-second files (best of %d, %u cores)\n", kFiles, kRounds, cores);

  // The fallback folder need not be in memory, so the printed file system tells what was really
  // measured.
  const fs::path memory = fs::is_directory("/dev/shm") ? fs::path("/dev/shm") : fs::temp_directory_path();
  {
    const Folder f = MakeFolder(memory);
    const double one = Best(f, [&] { return Zvdconv(f.zvd, 1); });
    const double all = Best(f, [&] { return Zvdconv(f.zvd, cores); });
    // The ratio is time with one job over time with all: 8000 ms against 1000 ms gives 8.00 and
    // just meets the target.
    std::printf("  %-6s --jobs 1 %8.0f ms, --jobs %u %6.0f ms: %5.2f times faster (target: 8 or more) %s\n",
                FileSystem(f.dir).c_str(), one * 1000, cores, all * 1000, one / all,
                one / all >= 8 ? "met" : "MISSED");
    fs::remove_all(f.dir);
  }
  {
    const Folder f = MakeFolder(VARKEL_BENCH_DIR);
    const double all = Best(f, [&] { return Zvdconv(f.zvd, cores); });
    // The peer reads .rmd files, so zvdconv is timed on the same input as well as on .zvd.
    const double all_rmd = Best(f, [&] { return Zvdconv(f.rmd, cores); });
    if (HasPvftools()) {
      const double peer = Best(f, [&] { return Pvftools(f, cores); });
      // The slower of the two inputs decides: with a peer time of 10 s, 4 s from .zvd and 5.2 s
      // from .rmd give 0.52 and a miss.
      std::printf("  %-6s pvftools (xargs -P %u) %6.0f ms; zvdconv from .zvd %6.0f ms (%4.2f), from .rmd %6.0f ms "
                  "(%4.2f) (target: 0.5 or less) %s\n",
                  FileSystem(f.dir).c_str(), cores, peer * 1000, all * 1000, all / peer, all_rmd * 1000,
                  all_rmd / peer, std::max(all, all_rmd) / peer <= 0.5 ? "met" : "MISSED");
    } else {
      // This branch prints the ratio without a verdict, since the disk target is set against the
      // peer.
      const double one = Best(f, [&] { return Zvdconv(f.zvd, 1); });
      std::printf("  %-6s peer pvftools not installed; --jobs 1 %8.0f ms, --jobs %u %6.0f ms: %5.2f times faster\n",
                  FileSystem(f.dir).c_str(), one * 1000, cores, all * 1000, one / all);
    }
    fs::remove_all(f.dir);
  }
  return 0;
}
