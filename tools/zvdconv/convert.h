// The conversions of zvdconv, apart from its command line, so that the
// benchmarks can run the batch in-process.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/cli.h"

namespace varkel::zvdconv {

enum class Kind { kUnknown, kZvd, kVoc, kWav };

// By extension, in any letter case.
Kind KindOf(std::string_view name);
std::string_view KindName(Kind kind);  // "zvd", "voc", "wav", ""
Kind KindFromName(std::string_view word);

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
};

struct Outcome {
  int exit_code = kExitOk;
  std::string message;  // for standard error, without the program name; empty on success
};

// Converts `source` into `target` ("-" for standard output) of kind `to`.
Outcome ConvertFile(const std::string& source, const std::string& target, Kind to,
                    const Options& options);

// The name next to `source` with the extension of `to`, in the letter case of
// the source's extension.
std::string TargetNameFor(const std::string& source, Kind to);

// Converts every file next to its source with `jobs` threads. `on_done` runs
// (serialised) after each file, with the count done so far. Returns the
// highest exit code met; the messages are in `outcomes`, by file.
int ConvertBatch(const std::vector<std::string>& files, Kind to, const Options& options, unsigned jobs,
                 std::vector<Outcome>& outcomes,
                 const std::function<void(std::size_t done)>& on_done = {});

// One JSON object on one line describing the file, by its kind.
std::string InfoJson(const std::string& name, Kind kind);

}  // namespace varkel::zvdconv
