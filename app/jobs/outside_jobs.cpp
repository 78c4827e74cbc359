/*
 * Converts the current choice by running a converter program, or by calling ResampleVoc in this
 * process for the resampling job. The two helper jobs store the source's details in the session,
 * remove any earlier result, run the helper through RunQuietly and let Succeeded judge the
 * outcome. Failures end in a message box, and the jobs return kJobDone either way.
 */
#include "app/jobs/outside_jobs.h"

#include <string_view>

#include "app/helpers.h"
#include "app/jobs/adpcm_jobs.h"
#include "app/jobs/helper_run.h"
#include "app/jobwindow.h"
#include "app/jobs/resample.h"
#include "platform/files.h"

namespace varkel::app {
namespace {

constexpr const char* kVocResult = "NoName.VOC";
constexpr const char* kWavResult = "NONAME.WAV";

// The result is there when the helper started, ended well and wrote it.
bool Succeeded(const HelperOutcome& o, bool exit_ok, const char* result, const std::string& helper,
               const std::string& source) {
  if (o.result.DosError != kDosOk) return false;  // RunQuietly reported it
  // An exit code of 0 is not enough: the result must exist too. Since the jobs delete the old one
  // before the run, a file found here comes from this run.
  if (exit_ok && FileExists(result)) return true;
  ErrorBox(" " + helper + " could not convert " + NameExt(source) + FirstLines(o.said));
  std::error_code ignored;
  // A partial result must not pass for a converted file.
  RemoveFile(result, ignored);
  return false;
}

}  // namespace

std::vector<std::string> Wav2VocArguments(const std::string& source) { return {source, kVocResult}; }

std::vector<std::string> WavmakerArguments(const std::string& source) {
  return {source, kWavResult, "/SON/LON/R11/C1"};
}

std::uint16_t WavToVocOutside(Session& s, ProgressBar*) {
  const std::string name = s.Choice.WavName;
  s.Wav = ReadWavInfo(name);
  if (name.empty()) return kJobDone;
  std::error_code ignored;
  RemoveFile(kVocResult, ignored);  // no stale result after a failure
  const HelperOutcome o = RunQuietly(s, "wav2voc", Wav2VocArguments(name));
  const bool ok = Succeeded(o, o.result.ExitCode == 0, kVocResult, "wav2voc", name);
  // Exit code 3 from wav2voc is kept apart as a bad WAV; other failures, including a start that
  // failed, become kReadFailed unless that code is set.
  s.WavStatus = ok ? WavConvStatus::kOk
                   : (o.result.ExitCode == 3 ? WavConvStatus::kBadWav : WavConvStatus::kReadFailed);
  return kJobDone;
}

std::uint16_t VocToWavOutside(Session& s, ProgressBar*) {
  const std::string name = s.Choice.VocName;
  s.Voc = ReadVocInfo(name);
  if (name.empty()) return kJobDone;
  std::error_code ignored;
  RemoveFile(kWavResult, ignored);
  const HelperOutcome o = RunQuietly(s, "wavmaker", WavmakerArguments(name));
  // The return value is dropped because this job sets no status; the call matters for its message
  // box and for removing a failed result.
  Succeeded(o, o.result.ExitCode == 0, kWavResult, "wavmaker", name);
  return kJobDone;
}

std::uint16_t ResampleVocJob(Session& s, ProgressBar* bar) {
  const std::string name = s.Choice.VocName;
  const ResampleResult r = ResampleVoc(name, s.Settings.Volume, bar);
  if (!r.Ok()) ErrorBox(" " + NameExt(name) + ":\r " + r.Message());
  return kJobDone;
}

}  // namespace varkel::app
