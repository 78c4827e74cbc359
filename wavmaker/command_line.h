// The command line of wavmaker: switches, source and target names.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/letter_case.h"

namespace varkel::wave {

struct WaveOptions {
  std::uint16_t channels = 1;   // TargetChannels
  std::uint32_t rate = 11025;   // TargetRate
  bool expandSilence = false;   // ExpandSilence
  bool expandLoops = false;     // ExpandLoops
};

struct CommandLine {
  WaveOptions options;
  // Upper-cased for messages and created names; `raw` keeps the spelling
  // typed, which opens the file when both spellings exist.
  std::optional<std::string> source, target;
  std::optional<std::string> rawSource, rawTarget;
  std::vector<std::string> extra;   // upper-cased, in order
  std::vector<std::string> names;   // every name, as typed, in order
  bool invalidSwitch = false;       // parsing stopped there
  std::string badSwitch;            // the argument it stopped at
  // -y or -n: the answer to every overwrite question, which is then not asked.
  std::optional<bool> overwrite;
};

// Applies one switch argument (already upper-cased, starting with '/' or
// '-'); false when it is not a valid switch. Only the first switch of an
// argument counts.
bool ApplySwitch(std::string_view arg, WaveOptions& options);

// True when an argument that starts with '/' names a path and not a switch.
using PathTest = std::function<bool(std::string_view)>;

// The default PathTest: the argument names an existing file or folder, or
// something below an existing folder of the root (a target not yet written).
bool LooksLikePath(std::string_view arg);

// Parses argv[1..]; stops at the first invalid switch. "extra parameter"
// arguments are collected, not printed.
CommandLine ParseCommandLine(const std::vector<std::string>& args, const PathTest& isPath = LooksLikePath);

// Gives `name` the extension `ext` (".VOC"): the part from the last dot of
// the last component on is replaced; with no dot there, or a dot right
// after another dot, ext is appended.
std::string WithExtension(std::string_view name, std::string_view ext);

// Everything up to and including the last '/', or "".
std::string_view DirectoryPart(std::string_view name);

}  // namespace varkel::wave
