// The containers zvdconv reads and writes, one row each: its name, how a
// stream of it is told, how it goes into the modem's data and how it comes
// out of it, what a target of it takes, and what --info says of it. Every
// conversion has the modem's data (ZVD or RMD) on one side.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "platform/files.h"

namespace varkel::zvdconv {

// The suite's kinds, RMD, the sound formats a target may have, and kSound for
// a source of any other format libsndfile knows.
enum class Kind { kUnknown, kZvd, kVoc, kWav, kRmd, kFlac, kOgg, kOpus, kMp3, kAiff, kAu, kSound };

struct Options;
struct Outcome;
struct CommonInfo;

// A source as the conversions open it: `path` may be a working copy (of
// standard input, or of RMD data under a ZVD header); `shown` is the name
// messages give.
struct Source {
  std::string path;
  std::string shown;
  Kind kind = Kind::kUnknown;
};

// `source` into `target`, a file of kind `to`.
using Conversion = Outcome (*)(const Source& source, const std::string& target, Kind to, const Options& options);

struct Container {
  Kind kind;
  std::string_view name;  // its extension and its word for --to and --from; empty for kSound
  bool modemData;         // ZVD or RMD
  // A stream of it starts with `magic` and, where given, has one of `form` at byte 8.
  std::string_view magic;
  std::array<std::string_view, 2> form;
  // A source of this kind into ZVD or RMD (`to`), and ZVD or RMD data into a
  // target of this kind; nullptr where there is no such conversion.
  Conversion intoModem;
  Conversion outOfModem;
  bool takesNative;  // a target of it takes --native
  bool takesRate;    // and --rate
  // --info: the suite's own fields of the kind, none where nullptr; then what
  // every kind tells.
  void (*suiteFields)(std::string& json, const std::string& name);
  CommonInfo (*describe)(const Source& source, File& file);
};

// Every row, the named ones in the order messages list them.
std::span<const Container> Containers();
// The row of a kind; nullptr for kUnknown.
const Container* ContainerOf(Kind kind);

// By extension, in any letter case.
Kind KindOf(std::string_view name);
std::string_view KindName(Kind kind);  // "zvd", "voc", "wav", "rmd", "flac", ...; "" for the others
Kind KindFromName(std::string_view word);
// The kind the first bytes of a stream tell, among those zvdconv writes;
// kUnknown for none.
Kind KindOfStart(std::span<const std::uint8_t> head);
// "zvd, rmd, voc, wav, ... or au", each name after `prefix`.
std::string KindList(std::string_view prefix);

// ZVD or RMD.
bool IsModemData(Kind kind);
// A kind a conversion can write.
bool IsTarget(Kind kind);
// Where a source goes when no target kind is given: VOC for the modem's data, ZVD for any other.
Kind DefaultTarget(Kind source);

}  // namespace varkel::zvdconv
