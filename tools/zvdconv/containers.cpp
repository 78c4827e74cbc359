#include "tools/zvdconv/containers.h"

#include <algorithm>

#include "core/rmd.h"
#include "core/voc_blocks.h"
#include "core/zvd.h"
#include "tools/zvdconv/audio_io.h"
#include "tools/zvdconv/convert.h"
#include "tools/zvdconv/info.h"
#include "tools/zvdconv/sound_convert.h"
#include "tools/zvdconv/suite_convert.h"

namespace varkel::zvdconv {

namespace {

// ZVD into RMD and back: the same data under the other header.
Outcome OtherHeader(const Source& source, const std::string& target, Kind to, const Options& options) {
  return SwapHeader(source, target, to, options);
}

// kind, name, modem data, magic, form, into the modem's data, out of it,
// --native, --rate, the suite's --info fields, the description.
constexpr Container kContainers[] = {
    {Kind::kZvd, "zvd", true, ZvdHeader::kMagic, {}, OtherHeader, nullptr, false, false, ZvdInfoFields,
     DescribeData},
    {Kind::kRmd, "rmd", true, RmdHeader::kMagic, {}, OtherHeader, nullptr, false, false, nullptr, DescribeData},
    {Kind::kVoc, "voc", false, kVocSignature, {}, SuiteIntoModem, VocOutOfModem, false, false, VocInfoFields,
     DescribeVoc},
    {Kind::kWav, "wav", false, "RIFF", {"WAVE"}, SuiteIntoModem, WavOutOfModem, true, true, WavInfoFields,
     DescribeSound},
    {Kind::kFlac, "flac", false, "fLaC", {}, SoundToZvd, ZvdToSound, false, true, nullptr, DescribeSound},
    // An Opus stream starts as any Ogg stream does: it is read as one.
    {Kind::kOgg, "ogg", false, "OggS", {}, SoundToZvd, ZvdToSound, false, true, nullptr, DescribeSound},
    {Kind::kOpus, "opus", false, {}, {}, SoundToZvd, ZvdToSound, false, true, nullptr, DescribeSound},
    // Without an ID3 tag an MP3 stream starts with any frame header, which
    // noise and raw samples match as well: it needs --from.
    {Kind::kMp3, "mp3", false, "ID3", {}, SoundToZvd, ZvdToSound, false, true, nullptr, DescribeSound},
    {Kind::kAiff, "aiff", false, "FORM", {"AIFF", "AIFC"}, SoundToZvd, ZvdToSound, false, true, nullptr,
     DescribeSound},
    {Kind::kAu, "au", false, ".snd", {}, SoundToZvd, ZvdToSound, false, true, nullptr, DescribeSound},
    // Any other extension libsndfile reads: a source only.
    {Kind::kSound, {}, false, {}, {}, SoundToZvd, nullptr, false, false, nullptr, DescribeSound},
};

bool StartsWith(std::span<const std::uint8_t> head, std::string_view magic, std::size_t at = 0) {
  return !magic.empty() && head.size() >= at + magic.size() &&
         std::equal(magic.begin(), magic.end(), head.begin() + at);
}

}  // namespace

std::span<const Container> Containers() { return kContainers; }

const Container* ContainerOf(Kind kind) {
  for (const Container& c : kContainers)
    if (c.kind == kind) return &c;
  return nullptr;
}

Kind KindOf(std::string_view name) {
  const std::size_t dot = ExtensionDot(name);
  const std::string_view ext = dot == std::string_view::npos ? std::string_view() : name.substr(dot + 1);
  const Kind kind = KindFromName(ext);
  if (kind == Kind::kUnknown && SoundLibraryKnows(ext)) return Kind::kSound;
  return kind;
}

std::string_view KindName(Kind kind) {
  const Container* c = ContainerOf(kind);
  return c ? c->name : std::string_view();
}

Kind KindFromName(std::string_view word) {
  const std::string w = LowerAscii(word);
  for (const Container& c : kContainers)
    if (!c.name.empty() && w == c.name) return c.kind;
  return Kind::kUnknown;
}

Kind KindOfStart(std::span<const std::uint8_t> head) {
  for (const Container& c : kContainers) {
    if (!StartsWith(head, c.magic)) continue;
    if (c.form[0].empty() || StartsWith(head, c.form[0], 8) || StartsWith(head, c.form[1], 8)) return c.kind;
  }
  return Kind::kUnknown;
}

std::string KindList(std::string_view prefix) {
  std::vector<std::string_view> names;
  for (const Container& c : kContainers)
    if (!c.name.empty()) names.push_back(c.name);
  std::string list;
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (i > 0) list += i + 1 == names.size() ? " or " : ", ";
    list += std::string(prefix) + std::string(names[i]);
  }
  return list;
}

bool IsModemData(Kind kind) {
  const Container* c = ContainerOf(kind);
  return c && c->modemData;
}

bool IsTarget(Kind kind) {
  const Container* c = ContainerOf(kind);
  return c && (c->modemData || c->outOfModem);
}

Kind DefaultTarget(Kind source) { return IsModemData(source) ? Kind::kVoc : Kind::kZvd; }

}  // namespace varkel::zvdconv
