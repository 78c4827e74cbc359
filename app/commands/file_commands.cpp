#include "app/commands/file_commands.h"

#include <initializer_list>
#include <string_view>

#include "app/files/prompts.h"
#include "app/helpers.h"
#include "app/jobwindow.h"
#include "platform/process.h"
#include "ui/event.h"

namespace varkel::app {
namespace {

constexpr std::uint16_t kCelpFormat = 2;

std::string Lines(std::initializer_list<std::string> lines) {
  std::string text;
  for (const auto& line : lines) {
    if (!text.empty()) text += '\r';
    text += line;
  }
  return text;
}

std::string R(double x, int width, int decimals) { return RealStr(x, width, decimals); }

double VocTime(const Session& s) { return s.Voc.Duration / 100.0; }

// Runs a job to its end. False when the code has no work procedure (yet):
// nothing ran, so no status of it may be trusted.
bool Job(Session& s, std::uint8_t code, std::string_view title, const std::string& info) {
  const bool present = s.Jobs.Find(code) != nullptr;
  JobWindow job(s, code, title, info);
  job.Run();
  return present;
}

void SaveAs(Session& s, const std::string& source, std::string_view extension) {
  if (s.PendingStartError == kDosNoMemory) return;
  SaveResultAs(s, source, extension);
}

void Playback(Session& s, std::string_view title) {
  if (s.ModemPlayback) s.ModemPlayback(s, title);
}

bool Chosen(Session& s, std::string_view mask, bool volume) {
  return ChooseVoiceFile(s, mask, volume) != ui::cmCancel;
}

void ZvdToVoc(Session& s) {
  if (!Chosen(s, "*.ZVD", true)) return;
  const auto& c = s.Choice;
  Job(s, ZvdToVocJobCode(s.Zvd), " Converting ZVD to VOC ...",
      Lines({" Source   : " + NameExt(c.ZvdName), " Format   : " + s.Zvd.CompressionName,
             " Duration : " + R(s.Zvd.Seconds, 5, 2)}));
  SaveAs(s, c.ZvdName, "VOC");
}

void VocToZvd(Session& s) {
  if (!Chosen(s, "*.VOC", true) || !s.Choice.VocChosen) return;
  const auto& c = s.Choice;
  const bool ran = Job(s, s.Settings.AdpcmFormat == kCelpFormat ? 15 : 3, " Converting VOC to ZVD ...",
                       Lines({"   File     : " + NameExt(c.VocName), "   Duration : " + R(VocTime(s), 5, 2),
                              "   Format   : " + NewFormatName(s.Settings.AdpcmFormat)}));
  if (ran && s.VocStatus == VocConvStatus::kOk) SaveAs(s, c.VocName, "ZVD");
}

void ZvdToWav(Session& s) {
  if (!Chosen(s, "*.ZVD", true) || !s.Choice.ZvdChosen) return;
  const auto& c = s.Choice;
  Job(s, 4, " Converting ZVD to WAV ...",
      Lines({"  Source   : " + NameExt(c.ZvdName), "  Format   : " + s.Zvd.CompressionName,
             "  Duration : " + R(s.Zvd.Seconds, 5, 2)}));
  SaveAs(s, c.ZvdName, "WAV");
}

void WavToZvd(Session& s) {
  if (!Chosen(s, "*.WAV", true) || !s.Choice.WavChosen) return;
  const auto& c = s.Choice;
  const bool ran = Job(s, 5, " Converting WAV to ZVD ...",
                       Lines({"   Source-File : " + NameExt(c.WavName), "   Duration    : " + R(s.Wav.Seconds, 5, 2),
                              "   Format      : " + NewFormatName(s.Settings.AdpcmFormat)}));
  if (ran && s.WavStatus == WavConvStatus::kOk) SaveAs(s, c.WavName, "ZVD");
}

void WavToVoc(Session& s) {
  if (!Chosen(s, "*.WAV", false) || !s.Choice.WavChosen) return;
  const auto& c = s.Choice;
  Job(s, 13, " converting WAV to VOC ",
      Lines({" Source-File  : " + NameExt(c.WavName), " Samplingrate : " + R(s.Wav.ByteRate, 5, 2),
             " Size         : " + R(s.Wav.DataBytes, 5, 0)}));
  SaveAs(s, c.WavName, "VOC");
}

void ResampleVoc(Session& s) {
  if (!Chosen(s, "*.VOC", true)) return;
  const auto& c = s.Choice;
  Job(s, 2, " Resampling VOC ",
      Lines({"  File         : " + NameExt(c.VocName), "  Samplingrate : " + R(s.Voc.SampleRate, 5, 0) + "/sec",
             "  New S.rate   :  9600/sec"}));
  SaveAs(s, c.VocName, "VOC");
}

void VocToWav(Session& s) {
  if (!Chosen(s, "*.VOC", false) || !s.Choice.VocChosen) return;
  const auto& c = s.Choice;
  Job(s, 14, " converting VOC to WAV ",
      Lines({" File         : " + NameExt(c.VocName), " Duration     : " + R(VocTime(s), 5, 2),
             " Samplingrate : " + R(s.Voc.SampleRate, 5, 0)}));
  SaveAs(s, c.VocName, "WAV");
}

void PlayVocSpeaker(Session& s) {
  if (!Chosen(s, "*.VOC", false) || !s.Choice.VocChosen) return;
  const auto& c = s.Choice;
  s.Voc = ReadVocInfo(c.VocName);
  Job(s, 11, " playing VOC on Speaker ",
      Lines({"  File     : " + NameExt(c.VocName), "  Size     : " + R(s.Voc.DataBytes, 6, 0) + " Byte",
             "  Samp/sec : " + R(s.Voc.SampleRate, 6, 0), "  Duration : " + R(VocTime(s), 6, 2) + " sek."}));
}

void PlayVocSb(Session& s) {
  if (!Chosen(s, "*.VOC", false) || !s.Choice.VocChosen) return;
  const auto& c = s.Choice;
  Job(s, 10, " playing VOC on SB ",
      Lines({" File         : " + NameExt(c.VocName), " Samplingrate : " + R(s.Voc.SampleRate, 5, 0) + "/sec",
             " Duration     : " + R(VocTime(s), 5, 2) + " sec."}));
}

void PlayWavSpeaker(Session& s) {
  if (!Chosen(s, "*.WAV", false) || !s.Choice.WavChosen) return;
  const auto& c = s.Choice;
  s.Wav = ReadWavInfo(c.WavName);
  Job(s, 12, " playing WAV on Speaker ",
      Lines({" File         : " + NameExt(c.WavName), " Samplingrate : " + R(s.Wav.ByteRate, 5, 0) + "/sec",
             " Duration     : " + R(s.Wav.Seconds, 5, 2) + " sec."}));
}

void PlayWavSb(Session& s) {
  if (!Chosen(s, "*.WAV", false) || !s.Choice.WavChosen) return;
  auto& c = s.Choice;
  const bool ran = Job(s, 13, " converting WAV to VOC ",
                       Lines({" Source-File  : " + NameExt(c.WavName), " Dest.-File   : NONAME [.VOC]",
                              " Size         : " + R(s.Wav.DataBytes, 5, 0)}));
  if (!ran || s.WavStatus != WavConvStatus::kOk) return;
  c.VocName = "NoName.VOC";
  Job(s, 10, " playing WAV on SB ",
      Lines({" File         : " + NameExt(c.WavName), " Samplingrate : " + R(s.Wav.ByteRate, 5, 0) + "/sec",
             " Duration     : " + R(s.Wav.Seconds, 5, 2) + " sec."}));
}

void PlayZvdModem(Session& s) {
  if (!Chosen(s, "*.ZVD", false) || !s.Choice.ZvdChosen) return;
  Playback(s, " Play ZVD on ZyXEL ");
}

void PlayVocModem(Session& s) {
  if (!Chosen(s, "*.VOC", true) || !s.Choice.VocChosen) return;
  auto& c = s.Choice;
  const bool ran = Job(s, 3, " converting VOC to ZVD ",
                       Lines({" File         : " + NameExt(c.VocName),
                              " Samplingrate : " + R(s.Voc.SampleRate, 5, 0) + "/sec",
                              " Duration     : " + R(VocTime(s), 5, 2) + " sec."}));
  if (!ran || s.VocStatus != VocConvStatus::kOk) return;
  c.ZvdName = "Noname.ZVD";
  c.ZvdChosen = true;
  c.VocChosen = false;
  Playback(s, " playing ZVD on ZyXEL ");
}

void PlayWavModem(Session& s) {
  if (!Chosen(s, "*.WAV", true) || !s.Choice.WavChosen) return;
  auto& c = s.Choice;
  const bool ran = s.Jobs.Find(5) != nullptr;
  // The conversion's window stays up until the playback is over.
  JobWindow job(s, 5, " converting WAV to ZVD ",
                Lines({" File         : " + NameExt(c.WavName),
                       " Samplingrate : " + R(s.Wav.ByteRate, 5, 0) + "/sec",
                       " Duration     : " + R(s.Wav.Seconds, 5, 2) + " sec."}));
  job.Run();
  if (!ran || s.WavStatus != WavConvStatus::kOk) return;
  c.ZvdName = "Noname.ZVD";
  c.ZvdChosen = true;
  c.WavChosen = false;
  Playback(s, " playing WAV on ZyXEL ");
}

// A recording lands in the fixed output, as a conversion's result does, and
// is saved the same way.
void RecordZvdModem(Session& s) {
  if (s.ModemRecording && s.ModemRecording(s, "NONAME.ZVD")) SaveAs(s, "RECORD.ZVD", "ZVD");
}

void PlayZvdLocally(Session& s, bool sound_card) {
  if (!Chosen(s, "*.ZVD", true) || !s.Choice.ZvdChosen) return;
  auto& c = s.Choice;
  const bool ran = Job(s, ZvdToVocJobCode(s.Zvd), " Converting ZVD to VOC ",
                       Lines({" Source   : " + NameExt(c.ZvdName), " Duration : " + R(s.Zvd.Seconds, 5, 2),
                              " Format   : " + s.Zvd.CompressionName}));
  if (!ran || s.VocStatus != VocConvStatus::kOk) return;
  c.VocName = "Noname.Voc";
  c.ZvdChosen = false;
  c.VocChosen = true;
  s.Voc = ReadVocInfo(c.VocName);
  s.Zvd = ReadZvdInfo(c.ZvdName);
  Job(s, sound_card ? 10 : 11, sound_card ? " playing ZVD on SB " : " playing ZVD on Speaker ",
      Lines({" File     : " + NameExt(c.ZvdName), " Format   : " + s.Zvd.CompressionName,
             " Duration : " + R(VocTime(s), 5, 2) + " sec."}));
  c.VocName.clear();
}

}  // namespace

std::string NewFormatName(std::uint16_t adpcm_format) {
  switch (adpcm_format) {
    case 0: return "2Bit-ADPCM";
    case 1: return "3BitADPCM";
    case 2: return "CELP";
    default: return {};
  }
}

std::uint8_t ZvdToVocJobCode(const ZvdInfo& info) {
  // A file without the ZVD magic reads as compression 0 too; the ADPCM job
  // reports it, where the CELP decoder would fail unnoticed.
  return info.Compression == 0 && info.CompressionName == "CELP" ? 16 : 1;
}

void RunFileCommand(Session& s, Command command) {
  switch (command) {
    case cmZvdToVoc: ZvdToVoc(s); break;
    case cmVocToZvd: VocToZvd(s); break;
    case cmZvdToWav: ZvdToWav(s); break;
    case cmWavToZvd: WavToZvd(s); break;
    case cmWavToVoc: WavToVoc(s); break;
    case cmResampleVoc: ResampleVoc(s); break;
    case cmVocToWav: VocToWav(s); break;
    case cmPlayVocSpeaker: PlayVocSpeaker(s); break;
    case cmPlayVocSb: PlayVocSb(s); break;
    case cmPlayWavSpeaker: PlayWavSpeaker(s); break;
    case cmPlayWavSb: PlayWavSb(s); break;
    case cmPlayZvdModem: PlayZvdModem(s); break;
    case cmPlayVocModem: PlayVocModem(s); break;
    case cmRecordZvdModem: RecordZvdModem(s); break;
    case cmPlayWavModem: PlayWavModem(s); break;
    case cmPlayZvdSb: PlayZvdLocally(s, true); break;
    case cmPlayZvdSpeaker: PlayZvdLocally(s, false); break;
    default: break;
  }
}

void InstallFiles(Session& session) {
  session.FileCommand = RunFileCommand;
  session.DeleteFiles = [](Session& s, std::string_view mask) { DeleteFiles(s, mask); };
}

}  // namespace varkel::app
