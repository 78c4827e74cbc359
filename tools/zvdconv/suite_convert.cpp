#include "tools/zvdconv/suite_convert.h"

#include <algorithm>
#include <filesystem>

#include "celp/celp_in_core.h"
#include "core/conversion_end.h"
#include "core/voc_codec.h"
#include "core/wav_codec.h"
#include "platform/files.h"
#include "platform/output_file.h"
#include "tools/zvdconv/sound_convert.h"

namespace varkel::zvdconv {

namespace {

// The outcome of a converter's status, in the manner of every program here.
template <class Codec, class Status>
Outcome OutcomeOf(const Codec& codec, Status status, const std::string& source) {
  ConversionEnd end = EndOfConversion(codec, status, source);
  return Outcome{end.exitCode, std::move(end.message), {}};
}

// Standard output for "-"; any other target name is taken literally, as a
// Linux tool takes it, and written without a working name in its folder (a
// batch writes thousands side by side).
template <class Open>
auto OpenEither(const std::string& target, OutputFile* stream, Open&& open) {
  if (stream) return open(std::move(*stream));
  if (target == "-") return open(OutputFile::StandardOutput());
  return open(target, TargetNames::kLiteral);
}

// The working file of a target that has a name rule, a file of its own: a
// pack of one after the rule's, none for a stream (see OpenEither).
WorkingFile WorkingFor(const Options& options, TargetNames) {
  return options.targetAbsent ? WorkingFile::kUnnamedNew : WorkingFile::kUnnamed;
}

// The source open already, or none: the codec then opens it by its name.
File TakeSource(File* opened) { return opened ? std::move(*opened) : File(); }

}  // namespace

Outcome ConvertSuite(const Source& from_file, const std::string& target, Kind to, const Options& options,
                     OutputFile* stream, File* opened) {
  const std::string& source = from_file.path;
  const Kind from = from_file.kind;
  const std::uint8_t compression = options.bits == 0 ? 3 : options.bits == 3 ? 2 : 1;
  std::uint64_t size = 0;
  if (!options.progress) {
    // The size is the progress line's alone.
  } else if (auto path = ResolvePath(source)) {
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
                          &celp::InProcessCelpCoder(), WorkingFor(options, names)...);
    });
    return outcome(codec, codec.ZvdToVoc(CelpSourceRule::kDecode));
  }
  if (from == Kind::kVoc && to == Kind::kZvd) {
    VocCodec codec = OpenEither(target, stream, [&](auto&& t, auto... names) {
      return OpenVocCodec(TakeSource(opened), source, std::forward<decltype(t)>(t), compression, options.volume, bar,
                          names..., &celp::InProcessCelpCoder(), WorkingFor(options, names)...);
    });
    if (codec.IsOpen()) codec.SetSearch(std::max(options.search, 0));
    return outcome(codec, codec.VocToZvd());
  }
  if (from == Kind::kZvd && to == Kind::kWav) {
    WavCodec codec = OpenEither(target, stream, [&](auto&& t, auto... names) {
      return OpenWavCodec(source, std::forward<decltype(t)>(t), 0, options.volume, bar, names...,
                          &celp::InProcessCelpCoder(), WorkingFor(options, names)...);
    });
    return outcome(codec, codec.ZvdToWav(CelpSourceRule::kDecode,
                                         options.native ? WavRate::kNative : WavRate::kSuite));
  }
  if (from == Kind::kWav && to == Kind::kZvd) {
    WavCodec codec = OpenEither(target, stream, [&](auto&& t, auto... names) {
      return OpenWavCodec(TakeSource(opened), source, std::forward<decltype(t)>(t), compression, options.volume, bar,
                          names..., &celp::InProcessCelpCoder(), WorkingFor(options, names)...);
    });
    if (codec.IsOpen()) codec.SetSearch(std::max(options.search, 0));
    return outcome(codec, codec.WavToZvd());
  }
  return CannotConvert(from_file, to);
}

namespace {

// A VOC or WAV source of the suite's layout into RMD: the suite's ZVD in a
// working copy, then under the RMD header.
Outcome SuiteToRmd(const Source& source, const std::string& target, const Options& options, File* opened) {
  std::error_code ec;
  auto zvd = TempFile::Create(ec);
  OutputFile stream;
  if (zvd) stream = zvd->Writer(ec);
  if (ec) return Outcome{kExitWrite, "no temporary file for " + source.shown + ": " + ErrorText(ec), {}};
  Outcome o = ConvertSuite(source, zvd->Path(), Kind::kZvd, options, &stream, opened);
  // The working copy's failure is the target's: it has no name of its own.
  if (o.exitCode == kExitWrite) o.message = target + ": no room for its working copy (" +
                                            o.message.substr(std::min(o.message.size(), o.message.find(": ") + 2)) + ")";
  if (o.exitCode != kExitOk) return o;
  return SwapHeader(Source{zvd->Path(), source.shown, Kind::kZvd}, target, Kind::kRmd, options);
}

// ZVD data, or RMD data under a ZVD header, through the suite's conversion.
Outcome SuiteOutOfModem(const Source& source, const std::string& target, Kind to, const Options& options) {
  if (source.kind == Kind::kZvd) return ConvertSuite(source, target, to, options);
  Outcome o;
  auto zvd = RmdAsZvd(source, o);
  if (!zvd) return o;
  return ConvertSuite(Source{zvd->Path(), source.shown, Kind::kZvd}, target, to, options);
}

}  // namespace

Outcome SuiteIntoModem(const Source& source, const std::string& target, Kind to, const Options& options) {
  // One descriptor from the layout check to the codec; a source that cannot
  // be opened is left to the codec, which says why.
  std::error_code ignored;
  File file = File::OpenRead(source.path, ignored);
  std::string why;
  const bool suite = options.strict || (!options.resample && SuiteTakes(file, source.kind, why));
  // What libsndfile cannot read either keeps the suite's refusal.
  if (suite || !TrueSpeedReads(source))
    return to == Kind::kRmd ? SuiteToRmd(source, target, options, &file)
                            : ConvertSuite(source, target, to, options, nullptr, &file);
  Outcome o = SoundToZvd(source, target, to, options);
  if (options.resample) o.notice.clear();
  return o;
}

Outcome VocOutOfModem(const Source& source, const std::string& target, Kind to, const Options& options) {
  if (options.rate != 0) return Outcome{kExitUsage, target + ": --rate is not for a .voc target", {}};
  return SuiteOutOfModem(source, target, to, options);
}

Outcome WavOutOfModem(const Source& source, const std::string& target, Kind to, const Options& options) {
  // A WAV at another rate is a sound file of today; the suite's WAV has none.
  if (options.rate != 0) return ZvdToSound(source, target, to, options);
  return SuiteOutOfModem(source, target, to, options);
}

}  // namespace varkel::zvdconv
