// The conversions of zvdconv, apart from its command line, so that the
// benchmarks can run the batch in-process.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/cli.h"
#include "tools/zvdconv/containers.h"

namespace varkel::zvdconv {

// Exit codes (the suite's table), also used per file in a batch.
using cli::kExitOk;
using cli::kExitRefused;
using cli::kExitSource;
using cli::kExitUsage;
using cli::kExitWrite;

struct Options {
  std::uint8_t bits = 2;     // ADPCM width of a ZVD target: 2 or 3; 0 for CELP
  std::uint8_t volume = 10;  // tenths, 0 to 15
  bool native = false;       // WAV target at its true 9600 samples/s
  int rate = 0;              // samples/s of a sound target; 0: the data's own 9600
  bool resample = false;     // the suite's own VOC and WAV layouts at true speed too
  bool strict = false;       // other VOC and WAV layouts refused, as the suite does
  int search = -1;           // ADPCM search level (0 plain); -1: the path's own (plain for the suite's layouts)
  Kind from = Kind::kUnknown;  // the kind of standard input, when given
  bool force = false;          // --to replaces existing targets (never a source of the run)
  // Called now and then with the bytes of the source taken so far, from the
  // converting thread; `slot` is the file's place in a batch.
  std::function<void(std::size_t slot, std::uint64_t done, std::uint64_t total)> progress;
  std::size_t slot = 0;
  // Today's audio decoded, converted and coded on three threads at once; one
  // thread does it all otherwise (the same bytes), as in a batch that keeps
  // the cores busy with files.
  bool pipelined = true;
  // A batch found no file under the target's name a moment ago: it is not
  // looked up again, and one that comes meanwhile is not replaced.
  bool targetAbsent = false;
};

struct Outcome {
  int exitCode = kExitOk;
  std::string message;  // for standard error, without the program name; empty on success
  std::string notice;   // a line for standard error on success (the true-speed path was taken)
};

// Converts `source` into `target` ("-" for standard output) of kind `to`
// (kUnknown: the source's DefaultTarget), by the rows of the two kinds.
Outcome ConvertFile(const std::string& source, const std::string& target, Kind to,
                    const Options& options);

// The refusal of a conversion that neither side's row has.
Outcome CannotConvert(const Source& source, Kind to);

// The name next to `source` with the extension of `to`, in the letter case of
// the source's extension.
std::string TargetNameFor(const std::string& source, Kind to);

// Converts every file next to its source with `jobs` threads. `on_done` runs
// (serialised) after each file, with the count done so far and the file's index. Returns the
// highest exit code met; the messages are in `outcomes`, by file.
int ConvertBatch(const std::vector<std::string>& files, Kind to, const Options& options, unsigned jobs,
                 std::vector<Outcome>& outcomes,
                 const std::function<void(std::size_t done, std::size_t file)>& on_done = {});

}  // namespace varkel::zvdconv
