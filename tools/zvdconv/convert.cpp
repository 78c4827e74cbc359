#include "tools/zvdconv/convert.h"

#include <algorithm>
#include <array>
#include <filesystem>
#include <optional>
#include <atomic>
#include <charconv>
#include <cctype>
#include <map>
#include <mutex>
#include <thread>

#include <sys/stat.h>

#include "celp/celp_in_core.h"
#include "core/refusal.h"
#include "core/status.h"
#include "core/voc.h"
#include "core/voc_codec.h"
#include "core/wav.h"
#include "core/wav_codec.h"
#include "core/zvd_info.h"
#include "platform/files.h"
#include "platform/letter_case.h"
#include "platform/output_file.h"
#include "tools/zvdconv/audio_io.h"
#include "tools/zvdconv/sound_convert.h"

namespace varkel::zvdconv {

namespace {

std::string_view Extension(std::string_view name) {
  const auto slash = name.rfind('/');
  const auto dot = name.rfind('.');
  if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash)) return {};
  return name.substr(dot + 1);
}

std::string RateRefusal(VocConvStatus, const std::string& source) { return VocRateRefusal(source); }
std::string RateRefusal(WavConvStatus, const std::string& source) { return WavRateRefusal(source); }

// The outcome of a converter's status, in the manner of every program here.
template <class Codec, class Status>
Outcome OutcomeOf(const Codec& codec, Status status, const std::string& source) {
  Outcome o;
  switch (status) {
    case Status::kOk:
      return o;
    case Status::kReadFailed:
      o.exitCode = kExitSource;
      o.message = codec.ErrorFile() + ": " + ErrorText(codec.Error());
      return o;
    case Status::kWriteFailed:
      o.exitCode = kExitWrite;
      o.message = codec.ErrorFile() + ": " + ErrorText(codec.Error());
      return o;
    case Status::kSameFile:
      o.exitCode = kExitUsage;
      break;
    default:
      o.exitCode = kExitRefused;
      break;
  }
  o.message = source + ": " + std::string(TrimmedMessage(StatusMessage(status)));
  if (status == Status::kBadRate) {
    const std::string detail = RateRefusal(status, source);
    if (!detail.empty()) {
      while (o.message.back() == ' ') o.message.pop_back();
      o.message += " (" + detail + ")";
    }
  }
  return o;
}

// Standard output for "-"; any other target name is taken literally, as a
// Linux tool takes it.
template <class Open>
auto OpenEither(const std::string& target, OutputFile* stream, Open&& open) {
  if (stream) return open(std::move(*stream));
  if (target == "-") return open(OutputFile::StandardOutput());
  return open(target, TargetNames::kLiteral);
}

void AppendJsonString(std::string& out, std::string_view s) {
  out += '"';
  for (std::size_t i = 0; i < s.size();) {
    const auto c = static_cast<unsigned char>(s[i]);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
      ++i;
    } else if (c < 0x20 || c == 0x7F) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\u%04x", c);
      out += buf;
      ++i;
    } else if (c < 0x80) {
      out += static_cast<char>(c);
      ++i;
    } else {
      // Keep valid UTF-8 sequences; a stray byte becomes U+FFFD.
      const int len = c >= 0xF0 && c < 0xF5 ? 4 : c >= 0xE0 ? 3 : c >= 0xC2 && c < 0xE0 ? 2 : 0;
      bool valid = len > 0 && i + len <= s.size() && c < 0xF5;
      for (int k = 1; valid && k < len; ++k)
        valid = (static_cast<unsigned char>(s[i + k]) & 0xC0) == 0x80;
      if (valid) {
        out.append(s.substr(i, len));
        i += len;
      } else {
        out += "\\ufffd";
        ++i;
      }
    }
  }
  out += '"';
}

void Field(std::string& out, std::string_view key) {
  out += ", ";
  AppendJsonString(out, key);
  out += ": ";
}

void Number(std::string& out, std::string_view key, std::int64_t v) {
  Field(out, key);
  out += std::to_string(v);
}

void Real(std::string& out, std::string_view key, double v) {
  Field(out, key);
  char buf[64];
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  std::string text(buf, r.ptr);
  if (text.find_first_of(".e") == std::string::npos) text += ".0";
  out += text;
}

void Bool(std::string& out, std::string_view key, bool v) {
  Field(out, key);
  out += v ? "true" : "false";
}

void Text(std::string& out, std::string_view key, std::string_view v) {
  Field(out, key);
  AppendJsonString(out, v);
}

void Null(std::string& out, std::string_view key) {
  Field(out, key);
  out += "null";
}

template <class T, class Put>
void Optional(std::string& out, std::string_view key, const std::optional<T>& v, Put put) {
  if (v) put(out, key, *v);
  else Null(out, key);
}

// The fields of every kind, after the suite's own.
void CommonFields(std::string& out, const CommonInfo& i) {
  Bool(out, "valid", i.valid);
  if (!i.valid) Text(out, "error", i.error);
  Optional(out, "seconds", i.seconds, Real);
  Optional(out, "sample_rate", i.sampleRate, Number);
  Optional(out, "channels", i.channels, Number);
  Optional(out, "bits", i.bits, Number);
  Optional(out, "format", i.format, [](std::string& o, std::string_view k, const std::string& v) { Text(o, k, v); });
}

}  // namespace

Kind KindOf(std::string_view name) {
  const std::string_view ext = Extension(name);
  const Kind kind = KindFromName(ext);
  if (kind == Kind::kUnknown && SoundLibraryKnows(ext)) return Kind::kSound;
  return kind;
}

namespace {

constexpr std::array<std::pair<Kind, std::string_view>, 10> kKindNames = {{
    {Kind::kZvd, "zvd"}, {Kind::kVoc, "voc"}, {Kind::kWav, "wav"}, {Kind::kRmd, "rmd"},
    {Kind::kFlac, "flac"}, {Kind::kOgg, "ogg"}, {Kind::kOpus, "opus"}, {Kind::kMp3, "mp3"},
    {Kind::kAiff, "aiff"}, {Kind::kAu, "au"},
}};

}  // namespace

Kind KindFromName(std::string_view word) {
  const std::string w = LowerAscii(word);
  for (const auto& [kind, name] : kKindNames)
    if (w == name) return kind;
  return Kind::kUnknown;
}

std::string_view KindName(Kind kind) {
  for (const auto& [k, name] : kKindNames)
    if (k == kind) return name;
  return "";
}

bool IsSoundKind(Kind kind) {
  switch (kind) {
    case Kind::kFlac: case Kind::kOgg: case Kind::kOpus: case Kind::kMp3: case Kind::kAiff: case Kind::kAu:
      return true;
    default:
      return false;
  }
}

std::string TargetNameFor(const std::string& source, Kind to) {
  const std::string_view ext = Extension(source);
  std::string base = source;
  if (!ext.empty()) base.resize(source.size() - ext.size() - 1);
  std::string new_ext(KindName(to));
  const bool upper = !ext.empty() && std::none_of(ext.begin(), ext.end(), [](char c) {
    return std::islower(static_cast<unsigned char>(c));
  });
  if (upper)
    for (char& c : new_ext) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return base + "." + new_ext;
}

Outcome ConvertSuite(const Source& from_file, const std::string& target, Kind to, const Options& options,
                     OutputFile* stream) {
  const std::string& source = from_file.path;
  const Kind from = from_file.kind;
  const std::uint8_t compression = options.bits == 0 ? 3 : options.bits == 3 ? 2 : 1;
  std::uint64_t size = 0;
  if (auto path = ResolvePath(source)) {
    std::error_code ec;
    size = std::filesystem::file_size(*path, ec);
  }
  ReportProgress report(options, size);
  // Without a progress line the codecs read in large blocks.
  Progress* bar = options.progress ? &report : nullptr;
  auto outcome = [&](const auto& codec, auto status) {
    Outcome o = OutcomeOf(codec, status, from_file.shown);
    // A working copy's name means nothing to the user.
    if (codec.ErrorFile() == source && source != from_file.shown && !o.message.empty())
      o.message = from_file.shown + o.message.substr(std::min(o.message.size(), codec.ErrorFile().size()));
    return o;
  };
  if (from == Kind::kZvd && to == Kind::kVoc) {
    VocCodec codec = OpenEither(target, stream, [&](auto&& t, auto... names) {
      return OpenVocCodec(source, std::forward<decltype(t)>(t), 0, options.volume, bar, names...,
                          &celp::InProcessCelpCoder());
    });
    return outcome(codec, codec.ZvdToVoc(CelpSourceRule::kDecode));
  }
  if (from == Kind::kVoc && to == Kind::kZvd) {
    VocCodec codec = OpenEither(target, stream, [&](auto&& t, auto... names) {
      return OpenVocCodec(source, std::forward<decltype(t)>(t), compression, options.volume, bar, names...,
                          &celp::InProcessCelpCoder());
    });
    return outcome(codec, codec.VocToZvd());
  }
  if (from == Kind::kZvd && to == Kind::kWav) {
    WavCodec codec = OpenEither(target, stream, [&](auto&& t, auto... names) {
      return OpenWavCodec(source, std::forward<decltype(t)>(t), 0, options.volume, bar, names...,
                          &celp::InProcessCelpCoder());
    });
    return outcome(codec, codec.ZvdToWav(CelpSourceRule::kDecode,
                                         options.native ? WavRate::kNative : WavRate::kSuite));
  }
  if (from == Kind::kWav && to == Kind::kZvd) {
    WavCodec codec = OpenEither(target, stream, [&](auto&& t, auto... names) {
      return OpenWavCodec(source, std::forward<decltype(t)>(t), compression, options.volume, bar,
                          names..., &celp::InProcessCelpCoder());
    });
    return outcome(codec, codec.WavToZvd());
  }
  Outcome o;
  o.exitCode = kExitUsage;
  o.message = from_file.shown + ": cannot convert " +
              (from == Kind::kUnknown ? std::string("this kind of file")
                                      : "." + std::string(KindName(from))) +
              " to ." + std::string(KindName(to)) +
              " (conversions: into .zvd or .rmd, and out of them)";
  return o;
}

namespace {

// Two targets are one file when their folders are one and their names equal
// each other in the old system's letter case: such a batch would lose one
// result, on this disk or on one that folds the case.
std::string TargetKey(const std::string& target) {
  const auto slash = target.rfind('/');
  const std::string folder = slash == std::string::npos ? "." : target.substr(0, slash + 1);
  const std::string name = slash == std::string::npos ? target : target.substr(slash + 1);
  struct stat st;
  const std::string where = ::stat(folder.c_str(), &st) == 0
                                ? std::to_string(st.st_dev) + ":" + std::to_string(st.st_ino)
                                : folder;
  return where + "/" + UpperName(name);
}

// A source whose kind does not go to `to` is refused on its own, target or not.
bool RefusedByKind(const std::string& source, Kind to) {
  const Kind from = KindOf(source);
  const bool modem_from = from == Kind::kZvd || from == Kind::kRmd;
  const bool modem_to = to == Kind::kZvd || to == Kind::kRmd;
  return from == Kind::kUnknown || from == to || (!modem_from && !modem_to);
}

// The message for each source whose target another source of the batch
// already has; empty when the targets are all apart.
std::vector<std::pair<std::size_t, std::string>> Collisions(const std::vector<std::string>& files, Kind to) {
  std::vector<std::pair<std::size_t, std::string>> found;
  std::map<std::string, std::size_t> first;
  for (std::size_t i = 0; i < files.size(); ++i) {
    if (RefusedByKind(files[i], to)) continue;
    const std::string target = TargetNameFor(files[i], to);
    const auto [at, fresh] = first.emplace(TargetKey(target), i);
    if (fresh) continue;
    const std::string& other = files[at->second];
    const std::string one = TargetNameFor(other, to);
    found.emplace_back(i, other + " and " + files[i] + " would both be converted to " +
                              (one == target ? one : one + " and " + target + ", one name to a disk that ignores letter case") +
                              "; nothing converted");
  }
  return found;
}

// The message for each source whose target is already there: without
// --force any file, and even with it one of the run's own sources, which a
// batch must not destroy while it reads it.
std::vector<std::pair<std::size_t, std::string>> ExistingTargets(const std::vector<std::string>& files, Kind to,
                                                                 bool force) {
  std::vector<std::pair<dev_t, ino_t>> sources;
  for (const std::string& f : files) {
    struct stat st;
    if (const auto path = ResolvePath(f); path && ::stat(path->c_str(), &st) == 0)
      sources.emplace_back(st.st_dev, st.st_ino);
  }
  std::vector<std::pair<std::size_t, std::string>> found;
  for (std::size_t i = 0; i < files.size(); ++i) {
    if (RefusedByKind(files[i], to)) continue;
    const std::string target = TargetNameFor(files[i], to);
    struct stat st;
    if (::lstat(target.c_str(), &st) != 0) continue;
    // A link is judged by where it points: that file is what would be replaced.
    struct stat points;
    const bool source = ::stat(target.c_str(), &points) == 0 &&
                        std::find(sources.begin(), sources.end(), std::pair{points.st_dev, points.st_ino}) !=
                            sources.end();
    if (source)
      found.emplace_back(i, files[i] + ": not converted: its target " + target +
                                " is a source of this run, and stays as it is");
    else if (!force)
      found.emplace_back(i, files[i] + ": not converted: " + target + " is there already (--force replaces it)");
  }
  return found;
}

}  // namespace

int ConvertBatch(const std::vector<std::string>& files, Kind to, const Options& options, unsigned jobs,
                 std::vector<Outcome>& outcomes,
                 const std::function<void(std::size_t, std::size_t)>& on_done) {
  outcomes.assign(files.size(), Outcome{});
  if (const auto collisions = Collisions(files, to); !collisions.empty()) {
    for (const auto& [i, message] : collisions) outcomes[i] = Outcome{kExitUsage, message, {}};
    return kExitUsage;
  }
  std::vector<bool> skip(files.size(), false);
  for (const auto& [i, message] : ExistingTargets(files, to, options.force)) {
    outcomes[i] = Outcome{kExitUsage, message, {}};
    skip[i] = true;
  }
  std::atomic<std::size_t> next{0};
  std::size_t done = 0;
  std::mutex mutex;
  auto worker = [&] {
    for (std::size_t i; (i = next.fetch_add(1)) < files.size();) {
      Options per_file = options;
      per_file.slot = i;
      Outcome o = skip[i] ? outcomes[i] : ConvertFile(files[i], TargetNameFor(files[i], to), to, per_file);
      std::lock_guard lock(mutex);
      outcomes[i] = std::move(o);
      ++done;
      if (on_done) on_done(done, i);
    }
  };
  jobs = std::max(1u, std::min<unsigned>(jobs, static_cast<unsigned>(files.size())));
  std::vector<std::thread> threads;
  for (unsigned j = 1; j < jobs; ++j) threads.emplace_back(worker);
  worker();
  for (auto& t : threads) t.join();
  int worst = kExitOk;
  for (const Outcome& o : outcomes) worst = std::max(worst, o.exitCode);
  return worst;
}

std::string InfoJson(const std::string& name, Kind kind) {
  std::string out = "{";
  AppendJsonString(out, "file");
  out += ": ";
  AppendJsonString(out, name);
  const std::string_view kind_name = KindName(kind);
  Text(out, "kind", kind_name.empty() ? LowerAscii(Extension(name)) : std::string(kind_name));
  switch (kind) {
    case Kind::kZvd: {
      const ZvdInfo i = ReadZvdInfo(name);
      Number(out, "DataBytes", i.DataBytes);
      Number(out, "Seconds", i.Seconds);
      Number(out, "Compression", i.Compression);
      Text(out, "CompressionName", i.CompressionName);
      break;
    }
    case Kind::kVoc: {
      const VocInfo i = ReadVocInfo(name);
      Number(out, "DataBytes", i.DataBytes);
      Number(out, "Duration", i.Duration);
      Real(out, "SampleRate", i.SampleRate);
      Number(out, "Pack", i.Pack);
      Text(out, "PackName", i.PackName);
      Bool(out, "MultiBlock", i.MultiBlock);
      Bool(out, "HasRepeat", i.HasRepeat);
      Number(out, "RepeatCount", i.RepeatCount);
      break;
    }
    case Kind::kWav: {
      const WavInfo i = ReadWavInfo(name);
      Number(out, "DataBytes", i.DataBytes);
      Number(out, "ByteRate", i.ByteRate);
      Real(out, "Seconds", i.Seconds);
      break;
    }
    default:
      break;
  }
  CommonFields(out, DescribeFile(Source{name, name, kind}));
  out += "}";
  return out;
}

}  // namespace varkel::zvdconv
