/*
 * Carries out the file commands of the Convert and Play menus, driven by a table with one row per
 * command. RunFileCommand finds the row, and RunRow lets the user choose a file, runs the row's
 * job in a window and then, if the row's gate lets it, calls the follow-up that saves or plays the
 * result. The steps hand data on through the Session alone: the choice, the file information, the
 * settings and the conversion status. So the file dialog must come first, since the job code and
 * the information lines are worked out from what it stored.
 */
#include "app/commands/file_commands.h"

#include <initializer_list>
#include <iterator>
#include <memory>
#include <optional>
#include <string_view>

#include "app/files/prompts.h"
#include "app/helpers.h"
#include "app/job_codes.h"
#include "app/jobwindow.h"
#include "core/zvd.h"
#include "platform/process.h"
#include "ui/event.h"

namespace varkel::app {
namespace {

// Joins the lines with a carriage return, added only once the text holds something. An empty line
// in the middle survives, so "a", "", "b" gives a, two returns, b; an empty first line vanishes.
std::string Lines(std::initializer_list<std::string> lines) {
  std::string text;
  for (const auto& line : lines) {
    if (!text.empty()) text += '\r';
    text += line;
  }
  return text;
}

std::string R(double x, int width, int decimals) { return RealStr(x, width, decimals); }

// Duration counts hundredths of a second, so 1234 becomes 12.34. The divisor is a floating-point
// number to keep the fraction.
double VocTime(const Session& s) { return s.Voc.Duration / 100.0; }
std::string VocFile(const Session& s) { return NameExt(s.Choice.VocName); }
std::string WavFile(const Session& s) { return NameExt(s.Choice.WavName); }
std::string ZvdFile(const Session& s) { return NameExt(s.Choice.ZvdName); }
std::string NewFormat(const Session& s) { return NewFormatName(s.Settings.AdpcmFormat); }

// The kind of file a command starts from. It selects the dialog's mask as well as the name and the
// flag looked up in the session's choice.
enum class Source : std::uint8_t { kVoc, kWav, kZvd };

// The conversion whose status decides whether the follow-up runs.
enum class Gate : std::uint8_t { kNone, kVoc, kWav };

// One job: its code (some depend on the file or the settings), its title
// and its information lines.
struct Job {
  // A function and not a value, because the table is constant while the answer can depend on the
  // file just chosen or on the settings.
  JobCode (*code)(const Session&);
  std::string_view title;
  // Called when the window is built, so the lines of a playback show what the follow-up has stored
  // in the session by then.
  std::string (*info)(const Session&);
};

// Gives a constant job code the signature of Job::code, so that fixed and computed codes share one
// column of the table.
template <JobCode C>
JobCode Fixed(const Session&) {
  return C;
}
JobCode ZvdToVocCode(const Session& s) { return ZvdToVocJobCode(s.Zvd); }
// The lookup may yield no compression at all. An empty result compares unequal to kCelp, so an
// unknown setting takes the plain kJobVocToZvd.
JobCode VocToZvdCode(const Session& s) {
  return CompressionFromAdpcmFormat(s.Settings.AdpcmFormat) == ZvdCompression::kCelp ? kJobCelpVocToZvd
                                                                                    : kJobVocToZvd;
}

// Declared ahead because the two types need each other: a follow-up takes its Row, and a Row holds
// its follow-up.
struct Row;
using FollowUp = void (*)(Session&, const Row&);

// A file command: the file dialog's mask and volume control, the job, and
// what follows it.
struct Row {
  Command command;
  Source source;           // the file dialog's mask: "*.VOC", "*.WAV" or "*.ZVD"
  bool volume;             // the dialog shows the volume control
  bool needsChoice;        // runs only while the dialog's flag is set
  bool readsInfoAgain;     // the file's information is read afresh first
  std::optional<Job> job;  // none: the follow-up alone
  Gate gate;
  FollowUp then;           // null: nothing
  std::string_view what;   // the follow-up's extension or title
  // The second job of a convert-then-play command. PlayConvertedWav and PlayConvertedZvd
  // dereference it without a test, so a row that names one of them must fill it in.
  std::optional<Job> playback;
  bool windowStays;        // the job's window stays up until the follow-up ends
};

std::string_view Mask(Source s) {
  switch (s) {
    case Source::kVoc: return "*.VOC";
    case Source::kWav: return "*.WAV";
    case Source::kZvd: return "*.ZVD";
  }
  return {};
}

// Returns a reference into the session, not a copy: a later change of the choice shows through it.
const std::string& ChosenName(const Session& s, Source source) {
  switch (source) {
    case Source::kVoc: return s.Choice.VocName;
    case Source::kWav: return s.Choice.WavName;
    case Source::kZvd: break;
  }
  return s.Choice.ZvdName;
}

bool ChosenFlag(const Session& s, Source source) {
  switch (source) {
    case Source::kVoc: return s.Choice.VocChosen;
    case Source::kWav: return s.Choice.WavChosen;
    case Source::kZvd: break;
  }
  return s.Choice.ZvdChosen;
}

void RunJob(Session& s, const Job& job) {
  JobWindow window(s, job.code(s), job.title, job.info(s));
  window.Run();
}

// Follow-ups.

void SaveResult(Session& s, const Row& row) {
  // SaveResultAs only checks that the NONAME file exists, so after this start error it could offer
  // one left by an earlier job.
  if (s.PendingStartError == kDosNoMemory) return;
  SaveResultAs(s, ChosenName(s, row.source), row.what);
}

// The converted file "Noname.ZVD" becomes the choice and plays on the modem.
void PlayOnModem(Session& s, const Row& row) {
  // Only a row with a job has produced a new file. The plain ZVD playback has none and must keep
  // the name the user picked.
  if (row.job) {
    auto& c = s.Choice;
    c.ZvdName = "Noname.ZVD";
    c.ZvdChosen = true;
    (row.source == Source::kVoc ? c.VocChosen : c.WavChosen) = false;
  }
  // With no modem playback installed the command ends here quietly, the converted file still being
  // the choice.
  if (s.ModemPlayback) s.ModemPlayback(s, row.what);
}

// Only the VOC name is switched to the converted file. WavName stays as it was, so the playback
// window still names the file the user picked.
void PlayConvertedWav(Session& s, const Row& row) {
  s.Choice.VocName = "NoName.VOC";
  RunJob(s, *row.playback);
}

void PlayConvertedZvd(Session& s, const Row& row) {
  auto& c = s.Choice;
  c.VocName = "Noname.Voc";
  c.ZvdChosen = false;
  c.VocChosen = true;
  // Must come before the playback job: ZvdPlayInfo takes its duration from Session::Voc, which the
  // dialog does not fill when a ZVD file is chosen.
  s.Voc = ReadVocInfo(c.VocName);
  s.Zvd = ReadZvdInfo(c.ZvdName);
  RunJob(s, *row.playback);
  c.VocName.clear();
}

// Information lines.

std::string ZvdToVocInfo(const Session& s) {
  return Lines({" Source   : " + ZvdFile(s), " Format   : " + s.Zvd.CompressionName,
                " Duration : " + R(s.Zvd.Seconds, 5, 2)});
}
std::string VocToZvdInfo(const Session& s) {
  return Lines({"   File     : " + VocFile(s), "   Duration : " + R(VocTime(s), 5, 2),
                "   Format   : " + NewFormat(s)});
}
std::string ZvdToWavInfo(const Session& s) {
  return Lines({"  Source   : " + ZvdFile(s), "  Format   : " + s.Zvd.CompressionName,
                "  Duration : " + R(s.Zvd.Seconds, 5, 2)});
}
std::string WavToZvdInfo(const Session& s) {
  return Lines({"   Source-File : " + WavFile(s), "   Duration    : " + R(s.Wav.Seconds, 5, 2),
                "   Format      : " + NewFormat(s)});
}
std::string WavToVocInfo(const Session& s) {
  return Lines({" Source-File  : " + WavFile(s), " Samplingrate : " + R(s.Wav.ByteRate, 5, 2),
                " Size         : " + R(s.Wav.DataBytes, 5, 0)});
}
std::string ResampleInfo(const Session& s) {
  return Lines({"  File         : " + VocFile(s), "  Samplingrate : " + R(s.Voc.SampleRate, 5, 0) + "/sec",
                "  New S.rate   :  9600/sec"});
}
std::string VocToWavInfo(const Session& s) {
  return Lines({" File         : " + VocFile(s), " Duration     : " + R(VocTime(s), 5, 2),
                " Samplingrate : " + R(s.Voc.SampleRate, 5, 0)});
}
std::string VocSpeakerInfo(const Session& s) {
  return Lines({"  File     : " + VocFile(s), "  Size     : " + R(s.Voc.DataBytes, 6, 0) + " Byte",
                "  Samp/sec : " + R(s.Voc.SampleRate, 6, 0), "  Duration : " + R(VocTime(s), 6, 2) + " sek."});
}
// Also the VOC to ZVD conversion before a modem playback.
std::string VocPlayInfo(const Session& s) {
  return Lines({" File         : " + VocFile(s), " Samplingrate : " + R(s.Voc.SampleRate, 5, 0) + "/sec",
                " Duration     : " + R(VocTime(s), 5, 2) + " sec."});
}
// Also the WAV playback after its conversion, and the WAV to ZVD conversion
// before a modem playback.
std::string WavPlayInfo(const Session& s) {
  return Lines({" File         : " + WavFile(s), " Samplingrate : " + R(s.Wav.ByteRate, 5, 0) + "/sec",
                " Duration     : " + R(s.Wav.Seconds, 5, 2) + " sec."});
}
std::string WavToNonameInfo(const Session& s) {
  // The destination is fixed text and has to agree with the name PlayConvertedWav plays
  // afterwards.
  return Lines({" Source-File  : " + WavFile(s), " Dest.-File   : NONAME [.VOC]",
                " Size         : " + R(s.Wav.DataBytes, 5, 0)});
}
std::string ZvdBeforePlayInfo(const Session& s) {
  return Lines({" Source   : " + ZvdFile(s), " Duration : " + R(s.Zvd.Seconds, 5, 2),
                " Format   : " + s.Zvd.CompressionName});
}
// The duration is that of the converted VOC, so Session::Voc must have been read again by now.
// ZvdBeforePlayInfo, shown while that file is still being made, uses the ZVD's own seconds.
std::string ZvdPlayInfo(const Session& s) {
  return Lines({" File     : " + ZvdFile(s), " Format   : " + s.Zvd.CompressionName,
                " Duration : " + R(VocTime(s), 5, 2) + " sec."});
}

// Shared by the sound card and the speaker playback of a ZVD file, whose rows differ in the
// playback job alone.
constexpr Job kZvdToVocBeforePlay{ZvdToVocCode, " Converting ZVD to VOC ", ZvdBeforePlayInfo};

// In the order of kFileCommandEntries.
constexpr Row kRows[] = {
    {cmZvdToVoc, Source::kZvd, true, false, false, Job{ZvdToVocCode, " Converting ZVD to VOC ...", ZvdToVocInfo},
     Gate::kNone, SaveResult, "VOC", {}, false},
    {cmVocToZvd, Source::kVoc, true, true, false, Job{VocToZvdCode, " Converting VOC to ZVD ...", VocToZvdInfo},
     Gate::kVoc, SaveResult, "ZVD", {}, false},
    {cmResampleVoc, Source::kVoc, true, false, false, Job{Fixed<kJobResampleVoc>, " Resampling VOC ", ResampleInfo},
     Gate::kNone, SaveResult, "VOC", {}, false},
    {cmVocToWav, Source::kVoc, false, true, false,
     Job{Fixed<kJobVocToWav>, " converting VOC to WAV ", VocToWavInfo}, Gate::kNone, SaveResult, "WAV", {}, false},
    {cmWavToVoc, Source::kWav, false, true, false,
     Job{Fixed<kJobWavToVoc>, " converting WAV to VOC ", WavToVocInfo}, Gate::kNone, SaveResult, "VOC", {}, false},
    {cmWavToZvd, Source::kWav, true, true, false,
     Job{Fixed<kJobWavToZvd>, " Converting WAV to ZVD ...", WavToZvdInfo}, Gate::kWav, SaveResult, "ZVD", {},
     false},
    {cmZvdToWav, Source::kZvd, true, true, false,
     Job{Fixed<kJobZvdToWav>, " Converting ZVD to WAV ...", ZvdToWavInfo}, Gate::kNone, SaveResult, "WAV", {},
     false},
    {cmPlayVocSb, Source::kVoc, false, true, false, Job{Fixed<kJobPlayVocSb>, " playing VOC on SB ", VocPlayInfo},
     Gate::kNone, nullptr, {}, {}, false},
    {cmPlayVocSpeaker, Source::kVoc, false, true, true,
     Job{Fixed<kJobPlayVocSpeaker>, " playing VOC on Speaker ", VocSpeakerInfo}, Gate::kNone, nullptr, {}, {},
     false},
    {cmPlayVocModem, Source::kVoc, true, true, false,
     Job{Fixed<kJobVocToZvd>, " converting VOC to ZVD ", VocPlayInfo}, Gate::kVoc, PlayOnModem,
     " playing ZVD on ZyXEL ", {}, false},
    {cmPlayZvdSb, Source::kZvd, true, true, false, kZvdToVocBeforePlay, Gate::kVoc, PlayConvertedZvd, {},
     Job{Fixed<kJobPlayVocSb>, " playing ZVD on SB ", ZvdPlayInfo}, false},
    {cmPlayZvdSpeaker, Source::kZvd, true, true, false, kZvdToVocBeforePlay, Gate::kVoc, PlayConvertedZvd, {},
     Job{Fixed<kJobPlayVocSpeaker>, " playing ZVD on Speaker ", ZvdPlayInfo}, false},
    {cmPlayZvdModem, Source::kZvd, false, true, false, std::nullopt, Gate::kNone, PlayOnModem,
     " Play ZVD on ZyXEL ", {}, false},
    {cmPlayWavSb, Source::kWav, false, true, false,
     Job{Fixed<kJobWavToVoc>, " converting WAV to VOC ", WavToNonameInfo}, Gate::kWav, PlayConvertedWav, {},
     Job{Fixed<kJobPlayVocSb>, " playing WAV on SB ", WavPlayInfo}, false},
    {cmPlayWavSpeaker, Source::kWav, false, true, true,
     Job{Fixed<kJobPlayWavSpeaker>, " playing WAV on Speaker ", WavPlayInfo}, Gate::kNone, nullptr, {}, {}, false},
    {cmPlayWavModem, Source::kWav, true, true, false,
     Job{Fixed<kJobWavToZvd>, " converting WAV to ZVD ", WavPlayInfo}, Gate::kWav, PlayOnModem,
     " playing WAV on ZyXEL ", {}, true},
};
// RunFileCommand uses a position in the menus' table as an index into the rows. Two rows swapped
// here would run the wrong command, so a mismatch stops the build. The sizes are compared first,
// which keeps the loop within both tables.
static_assert([] {
  if (std::size(kRows) != kFileCommandCount) return false;
  for (std::size_t i = 0; i < kFileCommandCount; ++i)
    if (kRows[i].command != kFileCommandEntries[i].command) return false;
  return true;
}(), "the rows follow the menus' table, command by command");

// The status lives in the session and may still say kOk from an earlier conversion. It therefore
// counts only if this row's job was found; kNone lets the follow-up run in either case.
bool Passed(const Session& s, Gate gate, bool ran) {
  switch (gate) {
    case Gate::kNone: return true;
    case Gate::kVoc: return ran && s.VocStatus == VocConvStatus::kOk;
    case Gate::kWav: return ran && s.WavStatus == WavConvStatus::kOk;
  }
  return false;
}

// The path of one command, from the file dialog to the follow-up. Cancelling the dialog ends it
// before a job is looked up.
void RunRow(Session& s, const Row& row) {
  if (ChooseVoiceFile(s, Mask(row.source), row.volume) == ui::cmCancel) return;
  if (row.needsChoice && !ChosenFlag(s, row.source)) return;
  if (row.readsInfoAgain) {
    if (row.source == Source::kVoc) s.Voc = ReadVocInfo(s.Choice.VocName);
    if (row.source == Source::kWav) s.Wav = ReadWavInfo(s.Choice.WavName);
  }
  // Playing a ZVD file on the modem needs no conversion, so its row goes straight to the follow-up
  // and passes no gate.
  if (!row.job) {
    if (row.then) row.then(s, row);
    return;
  }
  // Worked out once, so that the lookup below and the window are sure to use the same job.
  const JobCode code = row.job->code(s);
  const bool ran = s.Jobs.Find(code) != nullptr;
  // Held by pointer so that it can be destroyed before the function ends.
  auto window = std::make_unique<JobWindow>(s, code, row.job->title, row.job->info(s));
  window->Run();
  // Taken down before the follow-up opens its own dialog or window. Where windowStays is set, the
  // window lives until this function returns, after the follow-up.
  if (!row.windowStays) window.reset();
  if (row.then && Passed(s, row.gate, ran)) row.then(s, row);
}

}  // namespace

// A number that stands for no compression gives an empty string, which leaves the format line of
// the job window blank after its label.
std::string NewFormatName(std::uint16_t adpcm_format) {
  const auto c = CompressionFromAdpcmFormat(adpcm_format);
  return c ? std::string(ZvdFormatName(*c)) : std::string();
}

std::uint8_t ZvdToVocJobCode(const ZvdInfo& info) {
  // A file without the ZVD magic has compression 0 too; the ADPCM job
  // reports it, where the CELP decoder would fail unnoticed.
  const bool celp = info.HasMagic && info.Compression == static_cast<std::uint8_t>(ZvdCompression::kCelp);
  return celp ? kJobCelpZvdToVoc : kJobZvdToVoc;
}

// A recording lands in the fixed output, as a conversion's result does, and
// is saved the same way.
void RecordZvdModem(Session& s) {
  // The prompt appears only if a recorder is installed and reports success. SaveResultAs looks for
  // NONAME.ZVD, the very name passed to the recorder; RECORD.ZVD merely supplies the name it
  // proposes.
  if (s.ModemRecording && s.ModemRecording(s, "NONAME.ZVD")) SaveResultAs(s, "RECORD.ZVD", "ZVD");
}

void RunFileCommand(Session& s, Command command) {
  // Handled ahead of the search because the recording has no entry in the menus' table and no row.
  if (command == cmRecordZvdModem) {
    RecordZvdModem(s);
    return;
  }
  for (std::size_t i = 0; i < kFileCommandCount; ++i) {
    if (kFileCommandEntries[i].command == command) {
      RunRow(s, kRows[i]);
      return;
    }
  }
}

// Hooks the commands into the session, through which the rest of the program reaches them. The
// lambda drops the command that DeleteFiles returns.
void InstallFiles(Session& session) {
  session.FileCommand = RunFileCommand;
  session.DeleteFiles = [](Session& s, std::string_view mask) { DeleteFiles(s, mask); };
}

}  // namespace varkel::app
