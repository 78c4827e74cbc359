// zvdconv: converts voice files between ZVD, VOC and WAV from the command
// line, for scripts and batch work.
#include <sched.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "platform/cli.h"
#include "platform/files.h"
#include "celp/celp_core_hooks.h"
#include "core/zvd_info.h"
#include "platform/output_file.h"
#include "tools/zvdconv/convert.h"

namespace {

using namespace varkel::zvdconv;

constexpr const char* kHelp =
    "Usage: zvdconv [--bits 2|3|celp] [--volume N] [--native] SRC DST\n"
    "       zvdconv --to voc|wav|zvd [--bits 2|3|celp] [--volume N] [--native] [--jobs N] FILE...\n"
    "       zvdconv --info FILE...\n"
    "\n"
    "Converts voice files of the modem (.zvd) to and from .voc and .wav.\n"
    "The conversion follows the extensions, in any letter case:\n"
    "  .zvd to .voc or .wav, and .voc or .wav to .zvd.\n"
    "\n"
    "  SRC DST         convert one file; DST - writes to standard output\n"
    "                  (then --to names the target kind: voc for a .zvd source,\n"
    "                  zvd otherwise, when it is not given)\n"
    "  --to KIND       convert each FILE next to its source, with the new extension\n"
    "  --bits 2|3|celp compression of a .zvd target: 2-bit ADPCM (default),\n"
    "                  3-bit ADPCM, or CELP (from a .voc source)\n"
    "  --volume N      sample factor in tenths, 0 to 15 (default 10: unchanged)\n"
    "  --native        a .wav target at the true 9600 samples/s of the data, for\n"
    "                  players and editors that need the right speed (without it\n"
    "                  the suite's WAV, marked 11025, plays about 5 % fast)\n"
    "  --jobs N        files converted at once with --to (default: all cores)\n"
    "  --info          one JSON object per file, one line each\n"
    "  -h, --help      this text\n"
    "  --version       the version\n";

int Usage(const std::string& why) { return varkel::cli::UsageError("zvdconv", why); }

unsigned CoresAvailable() {
  cpu_set_t set;
  if (sched_getaffinity(0, sizeof set, &set) == 0) return static_cast<unsigned>(CPU_COUNT(&set));
  return std::max(1u, std::thread::hardware_concurrency());
}

bool ParseNumber(const std::string& s, long low, long high, long& value) {
  if (s.empty()) return false;
  char* end = nullptr;
  value = std::strtol(s.c_str(), &end, 10);
  return *end == '\0' && value >= low && value <= high;
}

void Report(const Outcome& o) {
  if (!o.message.empty()) std::fprintf(stderr, "zvdconv: %s\n", o.message.c_str());
}

}  // namespace

int main(int argc, char** argv) {
  if (auto code = varkel::cli::AnswerStandardOptions(argc, argv, "zvdconv", kHelp)) return *code;
  varkel::celp::RegisterCelpCoder();
  Options options;
  Kind to = Kind::kUnknown;
  bool info = false;
  long jobs = 0;
  std::vector<std::string> files;
  bool options_end = false;

  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    auto value = [&](std::string& out) {
      if (i + 1 >= argc) return false;
      out = argv[++i];
      return true;
    };
    std::string v;
    long n;
    if (options_end || arg == "-" || arg.empty() || arg[0] != '-') {
      files.push_back(arg);
    } else if (arg == "--") {
      options_end = true;
    } else if (arg == "--bits") {
      if (!value(v)) return Usage("--bits takes 2, 3 or celp");
      if (v == "celp") {
        options.bits = 0;
      } else {
        if (!ParseNumber(v, 2, 3, n)) return Usage("--bits takes 2, 3 or celp");
        options.bits = static_cast<std::uint8_t>(n);
      }
    } else if (arg == "--volume") {
      if (!value(v) || !ParseNumber(v, 0, 15, n)) return Usage("--volume takes a number from 0 to 15");
      options.volume = static_cast<std::uint8_t>(n);
    } else if (arg == "--native") {
      options.native = true;
    } else if (arg == "--to") {
      if (!value(v) || (to = KindFromName(v)) == Kind::kUnknown) return Usage("--to takes voc, wav or zvd");
    } else if (arg == "--jobs") {
      if (!value(v) || !ParseNumber(v, 1, 4096, jobs)) return Usage("--jobs takes a number of 1 or more");
    } else if (arg == "--info") {
      info = true;
    } else {
      return Usage("unknown option " + arg);
    }
  }

  if (info) {
    if (files.empty()) return Usage("--info needs at least one file");
    int code = kExitOk;
    for (const std::string& f : files) {
      if (!varkel::FileExists(f)) {
        std::fprintf(stderr, "zvdconv: %s: not found (no ordinary file of that name)\n", f.c_str());
        code = kExitSource;
        continue;
      }
      if (KindOf(f) == Kind::kUnknown) {
        std::fprintf(stderr, "zvdconv: %s: not a .zvd, .voc or .wav file\n", f.c_str());
        code = std::max(code, static_cast<int>(kExitUsage));
        continue;
      }
      std::printf("%s\n", InfoJson(f, KindOf(f)).c_str());
    }
    return std::fflush(stdout) == 0 ? code : kExitWrite;
  }

  varkel::RemoveWorkingFilesOnSignals();

  // SRC - with --to: one conversion to standard output.
  const bool to_stdout = files.size() == 2 && files[1] == "-";
  if (to != Kind::kUnknown && !to_stdout) {
    if (files.empty()) return Usage("--to needs at least one file");
    if (options.native && to != Kind::kWav) return Usage("--native is for a .wav target");
    std::vector<Outcome> outcomes;
    const bool show = isatty(STDERR_FILENO);
    auto progress = [&](std::size_t done) {
      std::fprintf(stderr, "\rzvdconv: %zu of %zu files done", done, files.size());
      std::fflush(stderr);
    };
    const int code = ConvertBatch(files, to, options, jobs > 0 ? static_cast<unsigned>(jobs) : CoresAvailable(),
                                  outcomes, show ? std::function<void(std::size_t)>(progress) : nullptr);
    if (show) std::fputs("\n", stderr);
    for (const Outcome& o : outcomes) Report(o);
    return code;
  }

  if (files.size() != 2) return Usage("give a source and a target, or --to with files");
  if (to == Kind::kUnknown) {
    to = to_stdout ? (KindOf(files[0]) == Kind::kZvd ? Kind::kVoc : Kind::kZvd) : KindOf(files[1]);
  }
  if (to == Kind::kUnknown) return Usage(files[1] + ": the target needs the extension .zvd, .voc or .wav");
  if (options.native && to != Kind::kWav) return Usage("--native is for a .wav target");
  if (to_stdout && isatty(STDOUT_FILENO))
    return Usage("standard output is a terminal; redirect it to a file or a program");
  const Outcome o = ConvertFile(files[0], files[1], to, options);
  Report(o);
  return o.exit_code;
}
