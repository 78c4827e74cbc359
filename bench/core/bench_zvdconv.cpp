// zvdconv --to on 8 files: 8 jobs against 1 job, in the same process.
// The target is a ratio of 5 or more on a machine with 8 free cores.
#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "core/zvd.h"
#include "tools/zvdconv/convert.h"

namespace fs = std::filesystem;
using namespace varkel;

int main() {
  std::string tmpl = (fs::temp_directory_path() / "varkel-bench-XXXXXX").string();
  const fs::path dir = mkdtemp(tmpl.data());
  std::vector<std::string> files;
  // At four 2-bit codes a byte, 2400 bytes make one second of 9600 samples. All files are the same
  // size, so eight jobs can share the work evenly.
  const std::vector<std::uint8_t> data(2400 * 600, 0x5A);  // 10 minutes of 2-bit data each
  for (int i = 0; i < 8; ++i) {
    files.push_back((dir / ("f" + std::to_string(i) + ".zvd")).string());
    std::FILE* f = std::fopen(files.back().c_str(), "wb");
    const auto h = ZvdHeader::Make(1);
    std::fwrite(h.bytes.data(), 1, h.bytes.size(), f);
    std::fwrite(data.data(), 1, data.size(), f);
    std::fclose(f);
  }

  auto best_of_3 = [&](unsigned jobs) {
    double best = 1e9;
    for (int round = 0; round < 3; ++round) {
      std::vector<zvdconv::Outcome> outcomes;
      // Clears the results of the round before, whichever job count made them, so each round
      // creates its targets anew. In the first round there are none, which remove() accepts
      // without an error.
      for (const auto& f : files) fs::remove(zvdconv::TargetNameFor(f, zvdconv::Kind::kVoc));
      ::sync();
      // Started only after the deletion and the sync, so neither is timed.
      const auto t0 = std::chrono::steady_clock::now();
      if (zvdconv::ConvertBatch(files, zvdconv::Kind::kVoc, {}, jobs, outcomes) != 0) {
        std::fprintf(stderr, "bench_zvdconv: a conversion failed\n");
        std::exit(1);
      }
      best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
    }
    return best;
  };

  const double one = best_of_3(1);
  const double eight = best_of_3(8);
  cpu_set_t set;
  // Counts the cores this process may run on, which can be fewer than the machine has.
  sched_getaffinity(0, sizeof set, &set);
  std::printf("zvdconv --to voc, 8 files of 10 minutes (%d cores available)\n", CPU_COUNT(&set));
  std::printf("  1 job : %8.1f ms\n", one * 1000);
  std::printf("  8 jobs: %8.1f ms\n", eight * 1000);
  // Above 1 means eight jobs were faster: 4000 ms against 500 ms prints 8.00. The ratio is only
  // printed; it does not change the exit status.
  std::printf("  ratio : %8.2f (target: 5 or more with 8 free cores)\n", one / eight);
  fs::remove_all(dir);
  return 0;
}
