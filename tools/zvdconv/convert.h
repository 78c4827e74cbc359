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

// The suite's kinds, RMD, the sound formats a target may have, and kSound for
// a source of any other format libsndfile knows.
enum class Kind { kUnknown, kZvd, kVoc, kWav, kRmd, kFlac, kOgg, kOpus, kMp3, kAiff, kAu, kSound };

// By extension, in any letter case.
Kind KindOf(std::string_view name);
std::string_view KindName(Kind kind);  // "zvd", "voc", "wav", "rmd", "flac", ...; "" for the others
Kind KindFromName(std::string_view word);
// A sound format written through libsndfile (.flac, .ogg, .opus, .mp3, .aiff, .au).
bool IsSoundKind(Kind kind);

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
  Kind from = Kind::kUnknown;  // the kind of standard input, when given
  bool force = false;          // --to replaces existing targets (never a source of the run)
  // Called now and then with the bytes of the source taken so far, from the
  // converting thread; `slot` is the file's place in a batch.
  std::function<void(std::size_t slot, std::uint64_t done, std::uint64_t total)> progress;
  std::size_t slot = 0;
};

struct Outcome {
  int exitCode = kExitOk;
  std::string message;  // for standard error, without the program name; empty on success
  std::string notice;   // a line for standard error on success (the true-speed path was taken)
};

// Converts `source` into `target` ("-" for standard output) of kind `to`;
// kUnknown: VOC for a ZVD or RMD source, ZVD for any other.
Outcome ConvertFile(const std::string& source, const std::string& target, Kind to,
                    const Options& options);

// The name next to `source` with the extension of `to`, in the letter case of
// the source's extension.
std::string TargetNameFor(const std::string& source, Kind to);

// Converts every file next to its source with `jobs` threads. `on_done` runs
// (serialised) after each file, with the count done so far and the file's index. Returns the
// highest exit code met; the messages are in `outcomes`, by file.
int ConvertBatch(const std::vector<std::string>& files, Kind to, const Options& options, unsigned jobs,
                 std::vector<Outcome>& outcomes,
                 const std::function<void(std::size_t done, std::size_t file)>& on_done = {});

// One JSON object on one line describing the file, by its kind.
std::string InfoJson(const std::string& name, Kind kind);

}  // namespace varkel::zvdconv
