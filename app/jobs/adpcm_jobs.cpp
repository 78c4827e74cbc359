#include "app/jobs/adpcm_jobs.h"

#include <string>
#include <string_view>
#include <system_error>
#include <utility>

#include "app/helpers.h"
#include "app/jobs/celp_jobs.h"
#include "app/jobwindow.h"
#include "core/byte_io.h"
#include "core/status.h"
#include "core/voc.h"
#include "core/wav.h"
#include "core/voc_codec.h"
#include "core/wav_codec.h"
#include "core/zvd.h"
#include "platform/files.h"
#include "ui/msgbox.h"

namespace varkel::app {
namespace {

// What a conversion ended with, whichever unit ran it.
struct Outcome {
  std::uint8_t status = 0;   // the unit's own number, which the job returns
  StatusClass kind = StatusClass::kOk;
  std::string_view message;  // the unit's text for the status
  std::error_code error;     // the system's reason after a read or write failure
  std::string errorFile;
};

template <class Codec, class Status>
Outcome OutcomeOf(const Codec& codec, Status status) {
  return {static_cast<std::uint8_t>(status), ClassOf(status), StatusMessage(status), codec.Error(), codec.ErrorFile()};
}

// Steps 6 to 8 of every conversion job: the report, the abort, the cleanup.
// Returns the job's status (255 after an abort).
std::uint8_t Conclude(const std::string& source, const char* target, const Outcome& o,
                      ProgressBar* bar) {
  if (o.kind == StatusClass::kBadSource && !o.message.empty()) {
    ReportBadSource(source, o.message);
  } else if (o.kind != StatusClass::kOk && !o.message.empty()) {
    // Failures the old units did not know: the file and the system's reason.
    std::string text = " " + (o.errorFile.empty() ? NameExt(source) : o.errorFile) + "\r" +
                       std::string(TrimmedMessage(o.message));
    if (o.error) text += "\r " + ErrorText(o.error);
    ErrorBox(text);
  }
  std::uint8_t status = o.status;
  if (bar != nullptr && bar->Aborted()) {
    ui::MessageBox(kAbortMessage, ui::mfError | ui::mfOKButton);
    status = static_cast<std::uint8_t>(VocConvStatus::kAborted);
  }
  // Never the source itself: the unit refused to write over it.
  if (status != 0 && o.kind != StatusClass::kSameFile) {
    std::error_code ignored;
    RemoveFile(target, ignored);
  }
  return status;
}

// One conversion: opens the codec on the fixed target, runs it with the bar
// and concludes. `adjust` may replace the unit's message for its status.
template <class Open, class Run>
std::uint8_t Convert(const std::string& source, const char* target, std::int64_t total, ProgressBar* bar,
                     Open open, Run run, void (*adjust)(Outcome&) = nullptr) {
  Outcome o;
  {
    auto codec = open(source, target, static_cast<Progress*>(bar));
    if (bar != nullptr) bar->SetTotal(total);
    const auto status = codec.IsOpen() ? run(codec) : codec.Status();
    o = OutcomeOf(codec, status);
    if (adjust != nullptr) adjust(o);
  }
  return Conclude(source, target, o, bar);
}

bool CelpChosen(const Session& s) {
  return CompressionFromAdpcmFormat(s.Settings.AdpcmFormat) == ZvdCompression::kCelp;
}

// The ADPCM codecs' compression: the ZVD code. CELP (its jobs run apart) and
// an unknown setting get a code the codecs refuse.
std::uint8_t Compression(const Session& s) {
  constexpr std::uint8_t kNoAdpcm = 0xFF;
  const auto c = CompressionFromAdpcmFormat(s.Settings.AdpcmFormat);
  return c && c != ZvdCompression::kCelp ? ZvdByte(*c) : kNoAdpcm;
}
std::uint8_t Volume(const Session& s) { return static_cast<std::uint8_t>(s.Settings.Volume); }

// The WAV unit codes ADPCM only; its "unsupported compression" would blame
// the source.
void CelpRefused(Outcome& o) {
  if (o.status == static_cast<std::uint8_t>(WavConvStatus::kUnsupportedCompression))
    o.message = "  cannot be coded in CELP! ";
}

enum class Direction { kZvdToVoc, kVocToZvd, kZvdToWav, kWavToZvd };

// The four conversions of the current choice into their fixed targets.
std::uint8_t ConvertChoice(Session& s, ProgressBar* bar, Direction d) {
  const CurrentChoice& c = s.Choice;
  // CELP is set up: VocToZvd hands the file to celpin.
  const CelpHandOver celp(s);
  // A VOC or WAV source is opened once, for its record and the conversion;
  // the codec opens one that could not be, and says why.
  std::error_code ignored;
  File source;
  const auto voc = [&s, &celp, &source](std::uint8_t compression) {
    return [&s, &celp, &source, compression](const std::string& from, const char* to, Progress* p) {
      return OpenVocCodec(std::move(source), from, to, compression, s.Settings.Volume, p, TargetNames::kDos, &celp);
    };
  };
  const auto wav = [&s, &source](std::uint8_t compression) {
    return [&s, &source, compression](const std::string& from, const char* to, Progress* p) {
      return OpenWavCodec(std::move(source), from, to, compression, Volume(s), p);
    };
  };
  switch (d) {
    case Direction::kZvdToVoc:
      s.Zvd = ReadZvdInfo(c.ZvdName);
      return Convert(c.ZvdName, "NONAME.VOC", s.Zvd.DataBytes, bar, voc(s.Zvd.Compression),
                     [](VocCodec& codec) { return codec.ZvdToVoc(); });
    case Direction::kVocToZvd:
      source = File::OpenRead(c.VocName, ignored);
      s.Voc = WithFileInput(source, [](ByteInput& input) { return ReadVocInfo(input); });
      return Convert(c.VocName, "NONAME.ZVD", s.Voc.DataBytes, bar, voc(Compression(s)),
                     [](VocCodec& codec) { return codec.VocToZvd(); });
    case Direction::kZvdToWav:
      s.Zvd = ReadZvdInfo(c.ZvdName);
      return Convert(c.ZvdName, "NONAME.WAV", s.Zvd.DataBytes, bar, wav(0),
                     [](WavCodec& codec) { return codec.ZvdToWav(); });
    case Direction::kWavToZvd:
      source = File::OpenRead(c.WavName, ignored);
      s.Wav = WithFileInput(source, [](ByteInput& input) { return ReadWavInfo(input); });
      return Convert(c.WavName, "NONAME.ZVD", s.Wav.DataBytes, bar, wav(Compression(s)),
                     [](WavCodec& codec) { return codec.WavToZvd(); },
                     CelpChosen(s) ? CelpRefused : nullptr);
  }
  return 0;
}

}  // namespace

void ReportBadSource(const std::string& source, std::string_view message) {
  ui::MessageBox("  Inputfile (" + NameExt(source) + ")  \r" + std::string(message) + "\r",
                 ui::mfError | ui::mfOKButton);
}

std::uint16_t ConvertZvdToVoc(Session& s, ProgressBar* bar) {
  s.VocStatus = static_cast<VocConvStatus>(ConvertChoice(s, bar, Direction::kZvdToVoc));
  return kJobDone;
}

std::uint16_t ConvertVocToZvd(Session& s, ProgressBar* bar) {
  s.VocStatus = static_cast<VocConvStatus>(ConvertChoice(s, bar, Direction::kVocToZvd));
  return kJobDone;
}

std::uint16_t ConvertZvdToWav(Session& s, ProgressBar* bar) {
  s.WavStatus = static_cast<WavConvStatus>(ConvertChoice(s, bar, Direction::kZvdToWav));
  return static_cast<std::uint16_t>(s.WavStatus);
}

std::uint16_t ConvertWavToZvd(Session& s, ProgressBar* bar) {
  s.WavStatus = static_cast<WavConvStatus>(ConvertChoice(s, bar, Direction::kWavToZvd));
  return static_cast<std::uint16_t>(s.WavStatus);
}

}  // namespace varkel::app
