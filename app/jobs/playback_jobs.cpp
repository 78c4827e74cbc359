/*
 * Plays local files by running the players vplay and spkplay as child programs and showing what
 * they said when they fail. Each job checks the name, refreshes the file's details in the session
 * and starts its player through RunQuietly. The sound card job also drives the progress bar from
 * the clock while the player runs.
 */
#include "app/jobs/playback_jobs.h"

#include <cmath>
#include <string_view>

#include "app/helpers.h"
#include "app/jobs/helper_run.h"
#include "app/jobwindow.h"
#include "platform/files.h"
#include "platform/ticks.h"
#include "player/soundcard.h"
#include "ui/application.h"

namespace varkel::app {
namespace {

// The bar steps once a second, in ticks of the old timer.
constexpr Ticks kTickStep = 18;

// The extension is tested on the name in upper case; the player gets the
// name as it is, since Linux names are case-sensitive.
bool Names(const std::string& name, std::string_view ext) {
  return UpperStr(name).find(ext) != std::string::npos;
}

bool Present(const std::string& name) {
  if (IsRegularFile(name)) return true;
  ErrorBox(" Cannot play " + NameExt(name) + ":\r " +
           ErrorText(std::make_error_code(std::errc::no_such_file_or_directory)));
  return false;
}

// Only a player that started and then ended with a nonzero exit code is reported here; a failed
// start, seen in DosError, gets no box from this function.
void ReportPlayer(const HelperOutcome& o, std::string_view player, const std::string& name) {
  if (o.result.DosError != kDosOk || o.result.ExitCode == 0) return;
  ErrorBox(" " + std::string(player) + " could not play " + NameExt(name) + FirstLines(o.said));
}

std::uint16_t PlayOnSpeaker(Session& s, const std::string& name, double rate) {
  if (!Present(name)) return 0;
  const HelperOutcome o = RunQuietly(s, "spkplay", SpeakerArguments(name, rate, s.Settings));
  ReportPlayer(o, "spkplay", name);
  return 0;
}

}  // namespace

// The comparison is written as a negation so that a NaN rate gives 0 as well. At rate 9615 and
// clock 33 the product is 363, and the integer division leaves 36.
std::int32_t SpeakerDelay(double rate, std::uint16_t pc_clock) {
  if (!(rate > 0)) return 0;
  return static_cast<std::int32_t>(std::lround(11.0 * (9615.0 / rate) * pc_clock) / 10);
}

std::vector<std::string> SpeakerArguments(const std::string& name, double rate, const settings::Config& settings) {
  return {name, std::to_string(SpeakerDelay(rate, settings.PcClock)), "1", std::to_string(settings.HiFilter)};
}

std::uint16_t PlayVocOnSb(Session& s, ProgressBar* bar) {
  if (!ProbeSoundCard()) {
    if (auto* app = ui::Application::Current()) app->Beep();
    return 0;
  }
  const std::string name = s.Choice.VocName;
  if (!Names(name, ".VOC")) return 0;
  s.Voc = ReadVocInfo(name);
  if (!Present(name)) return 0;
  // The total has to be in timer ticks like the elapsed count below, 18 to the second, so Duration
  // counts hundredths of a second: 1000 becomes 180 ticks.
  if (bar != nullptr) bar->SetTotal(std::lround(s.Voc.Duration * 0.18));
  const Ticks start = TickCount();
  Ticks elapsed = 0;
  const HelperOutcome o = RunQuietly(s, "vplay", {name, "/Q"}, [&] {
    if (bar == nullptr) return;
    const Ticks now = TickCount() - start;
    // Elapsed moves in whole steps and catches up after a late call: at tick 40 it goes from 0 to
    // 36, and the next update waits for tick 54.
    if (now < elapsed + kTickStep) return;
    while (now >= elapsed + kTickStep) elapsed += kTickStep;
    bar->Update(elapsed);
  });
  ReportPlayer(o, "vplay", name);
  return 0;
}

std::uint16_t PlayVocOnSpeaker(Session& s, ProgressBar*) {
  const std::string name = s.Choice.VocName;
  if (!Names(name, ".VOC")) return 0;
  s.Voc = ReadVocInfo(name);
  return PlayOnSpeaker(s, name, s.Voc.SampleRate);
}

std::uint16_t PlayWavOnSpeaker(Session& s, ProgressBar*) {
  const std::string name = s.Choice.WavName;
  if (!Names(name, ".WAV")) return 0;
  s.Wav = ReadWavInfo(name);
  // The delay follows the bytes per second, which equal the sample rate only for 8-bit mono.
  return PlayOnSpeaker(s, name, static_cast<double>(s.Wav.ByteRate));
}

}  // namespace varkel::app
