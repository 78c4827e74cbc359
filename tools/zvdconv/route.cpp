// Which conversion a source and a target kind take: the suite's own paths
// for its VOC and WAV layouts and for VOC and WAV targets, the true-speed
// paths through libsndfile and libsoxr for everything else.
#include <algorithm>
#include <memory>

#include "tools/zvdconv/audio_io.h"
#include "tools/zvdconv/convert.h"
#include "tools/zvdconv/sound_convert.h"

namespace varkel::zvdconv {

namespace {

Outcome Usage(std::string message) {
  Outcome o;
  o.exitCode = kExitUsage;
  o.message = std::move(message);
  return o;
}

Outcome CannotConvert(const Source& source, Kind to) {
  const std::string_view from = KindName(source.kind);
  return Usage(source.shown + ": cannot convert " +
               (from.empty() ? std::string("this kind of file") : "." + std::string(from)) + " to ." +
               std::string(KindName(to)) + " (conversions: into .zvd or .rmd, and out of them)");
}

// A VOC or WAV source of the suite's layout into RMD: the suite's ZVD in a
// working copy, then under the RMD header.
Outcome SuiteToRmd(const Source& source, const std::string& target, const Options& options) {
  std::error_code ec;
  auto zvd = TempFile::Create(ec);
  OutputFile stream;
  if (zvd) stream = zvd->Writer(ec);
  if (ec) return Outcome{kExitWrite, "no temporary file for " + source.shown + ": " + ErrorText(ec), {}};
  Outcome o = ConvertSuite(source, zvd->Path(), Kind::kZvd, options, &stream);
  // The working copy's failure is the target's: it has no name of its own.
  if (o.exitCode == kExitWrite) o.message = target + ": no room for its working copy (" +
                                            o.message.substr(std::min(o.message.size(), o.message.find(": ") + 2)) + ")";
  if (o.exitCode != kExitOk) return o;
  return SwapHeader(Source{zvd->Path(), source.shown, Kind::kZvd}, target, Kind::kRmd, options);
}

Outcome IntoZvd(const Source& source, const std::string& target, Kind to, const Options& options) {
  if (source.kind == Kind::kZvd || source.kind == Kind::kRmd) {
    if (source.kind == to) return CannotConvert(source, to);
    return SwapHeader(source, target, to, options);
  }
  if (to == Kind::kRmd && options.bits == 0)
    return Usage(target + ": an RMD file holds 2-bit or 3-bit ADPCM; CELP goes into a .zvd file");
  if (source.kind == Kind::kVoc || source.kind == Kind::kWav) {
    std::string why;
    const bool suite = options.strict || (!options.resample && SuiteTakes(source.path, source.kind, why));
    // What libsndfile cannot read either keeps the suite's refusal.
    if (suite || !TrueSpeedReads(source))
      return to == Kind::kRmd ? SuiteToRmd(source, target, options) : ConvertSuite(source, target, to, options);
    Outcome o = SoundToZvd(source, target, to, options);
    if (options.resample) o.notice.clear();
    return o;
  }
  return SoundToZvd(source, target, to, options);
}

Outcome OutOfZvd(const Source& source, const std::string& target, Kind to, const Options& options) {
  if (source.kind != Kind::kZvd && source.kind != Kind::kRmd) return CannotConvert(source, to);
  // A WAV at another rate is a sound file of today; the suite's WAV has none.
  if (IsSoundKind(to) || (to == Kind::kWav && options.rate != 0)) return ZvdToSound(source, target, to, options);
  if (to == Kind::kVoc && options.rate != 0) return Usage(target + ": --rate is not for a .voc target");
  if (source.kind == Kind::kZvd) return ConvertSuite(source, target, to, options);
  Outcome o;
  auto zvd = RmdAsZvd(source, o);
  if (!zvd) return o;
  return ConvertSuite(Source{zvd->Path(), source.shown, Kind::kZvd}, target, to, options);
}

}  // namespace

Outcome ConvertFile(const std::string& source, const std::string& target, Kind to, const Options& options) {
  Source s{source, source, KindOf(source)};
  std::unique_ptr<TempFile> spool;
  if (source == "-") {
    std::string error;
    int code = kExitOk;
    spool = SpoolStandardInput(options.from, s.kind, error, code);
    if (!spool) return Outcome{code, error, {}};
    s.path = spool->Path();
    s.shown = "standard input";
  }
  if (to == Kind::kUnknown) to = s.kind == Kind::kZvd || s.kind == Kind::kRmd ? Kind::kVoc : Kind::kZvd;
  switch (to) {
    case Kind::kZvd:
    case Kind::kRmd:
      return IntoZvd(s, target, to, options);
    case Kind::kVoc:
    case Kind::kWav:
      return OutOfZvd(s, target, to, options);
    default:
      if (IsSoundKind(to)) return OutOfZvd(s, target, to, options);
      return CannotConvert(s, to);
  }
}

}  // namespace varkel::zvdconv
