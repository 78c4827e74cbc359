#include "app/jobs/adpcm_jobs.h"

#include <string>
#include <string_view>
#include <system_error>

#include "app/helpers.h"
#include "app/jobwindow.h"
#include "core/status.h"
#include "core/voc_codec.h"
#include "core/wav_codec.h"
#include "platform/files.h"
#include "ui/msgbox.h"

namespace varkel::app {
namespace {

constexpr std::uint16_t kCelpFormat = 2;

// What a conversion ended with, whichever unit ran it.
struct Outcome {
  std::uint8_t status = 0;
  std::string_view message;  // the unit's text for the status
  std::error_code error;     // the system's reason after a read or write failure
  std::string error_file;
};

template <class Codec, class Status>
Outcome OutcomeOf(const Codec& codec, Status status) {
  return {static_cast<std::uint8_t>(status), StatusMessage(status), codec.Error(), codec.ErrorFile()};
}

bool IsSourceStatus(std::uint8_t status) { return status >= 1 && status <= 4; }

// Steps 6 to 8 of every conversion job: the report, the abort, the cleanup.
// Returns the job's status (255 after an abort).
std::uint8_t Conclude(const std::string& source, const char* target, const Outcome& o,
                      ProgressBar* bar) {
  if (IsSourceStatus(o.status) && !o.message.empty()) {
    ReportBadSource(source, o.message);
  } else if (o.status != 0 && !o.message.empty()) {
    // Failures the old units did not know: the file and the system's reason.
    std::string text = " " + (o.error_file.empty() ? NameExt(source) : o.error_file) + "\r" +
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
  if (status != 0 && o.status != static_cast<std::uint8_t>(VocConvStatus::kSameFile)) {
    std::error_code ignored;
    RemoveFile(target, ignored);
  }
  return status;
}

void SetTotal(ProgressBar* bar, std::int64_t total) {
  if (bar != nullptr) bar->SetTotal(total);
}

Progress* AsProgress(ProgressBar* bar) { return bar; }

}  // namespace

void ReportBadSource(const std::string& source, std::string_view message) {
  ui::MessageBox("  Inputfile (" + NameExt(source) + ")  \r" + std::string(message) + "\r",
                 ui::mfError | ui::mfOKButton);
}

std::uint16_t ConvertZvdToVoc(Session& s, ProgressBar* bar) {
  const std::string source = s.Choice.ZvdName;
  constexpr const char* target = "NONAME.VOC";
  s.Zvd = ReadZvdInfo(source);
  Outcome o;
  {
    VocCodec codec = OpenVocCodec(source, target, s.Zvd.Compression, s.Settings.Volume, AsProgress(bar));
    SetTotal(bar, s.Zvd.DataBytes);
    const VocConvStatus st = codec.IsOpen() ? codec.ZvdToVoc() : codec.Status();
    o = OutcomeOf(codec, st);
  }
  s.VocStatus = static_cast<VocConvStatus>(Conclude(source, target, o, bar));
  return kJobDone;
}

std::uint16_t ConvertVocToZvd(Session& s, ProgressBar* bar) {
  const std::string source = s.Choice.VocName;
  constexpr const char* target = "NONAME.ZVD";
  s.Voc = ReadVocInfo(source);
  Outcome o;
  {
    const auto compression = static_cast<std::uint8_t>(s.Settings.AdpcmFormat + 1);
    VocCodec codec = OpenVocCodec(source, target, compression, s.Settings.Volume, AsProgress(bar));
    SetTotal(bar, s.Voc.DataBytes);
    const VocConvStatus st = codec.IsOpen() ? codec.VocToZvd() : codec.Status();
    o = OutcomeOf(codec, st);
  }
  s.VocStatus = static_cast<VocConvStatus>(Conclude(source, target, o, bar));
  return kJobDone;
}

std::uint16_t ConvertZvdToWav(Session& s, ProgressBar* bar) {
  const std::string source = s.Choice.ZvdName;
  constexpr const char* target = "NONAME.WAV";
  s.Zvd = ReadZvdInfo(source);
  Outcome o;
  {
    WavCodec codec = OpenWavCodec(source, target, 0, static_cast<std::uint8_t>(s.Settings.Volume),
                                  AsProgress(bar));
    SetTotal(bar, s.Zvd.DataBytes);
    const WavConvStatus st = codec.IsOpen() ? codec.ZvdToWav() : codec.Status();
    o = OutcomeOf(codec, st);
  }
  s.WavStatus = static_cast<WavConvStatus>(Conclude(source, target, o, bar));
  return static_cast<std::uint16_t>(s.WavStatus);
}

std::uint16_t ConvertWavToZvd(Session& s, ProgressBar* bar) {
  const std::string source = s.Choice.WavName;
  constexpr const char* target = "NONAME.ZVD";
  s.Wav = ReadWavInfo(source);
  Outcome o;
  {
    const auto compression = static_cast<std::uint8_t>(s.Settings.AdpcmFormat + 1);
    WavCodec codec = OpenWavCodec(source, target, compression, static_cast<std::uint8_t>(s.Settings.Volume),
                                  AsProgress(bar));
    SetTotal(bar, s.Wav.DataBytes);
    const WavConvStatus st = codec.IsOpen() ? codec.WavToZvd() : codec.Status();
    o = OutcomeOf(codec, st);
    // The WAV unit codes ADPCM only; its "unsupported compression" would
    // blame the source.
    if (st == WavConvStatus::kUnsupportedCompression && s.Settings.AdpcmFormat == kCelpFormat)
      o.message = "  cannot be coded in CELP! ";
  }
  s.WavStatus = static_cast<WavConvStatus>(Conclude(source, target, o, bar));
  return static_cast<std::uint16_t>(s.WavStatus);
}

}  // namespace varkel::app
