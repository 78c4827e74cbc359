#include "app/jobs/outside_jobs.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string_view>

#include "app/helpers.h"
#include "app/jobs/adpcm_jobs.h"
#include "app/jobwindow.h"
#include "app/jobs/resample.h"
#include "app/programs.h"
#include "platform/files.h"

namespace varkel::app {
namespace {

constexpr const char* kVocResult = "NoName.VOC";
constexpr const char* kWavResult = "NONAME.WAV";
constexpr std::size_t kShownLines = 4;

// A temporary file that goes away with its holder.
class TempFile {
 public:
  TempFile() {
    const char* dir = std::getenv("TMPDIR");
    path_ = std::string(dir != nullptr && dir[0] == '/' ? dir : "/tmp") + "/varkel-helper-XXXXXX";
    fd_ = ::mkstemp(path_.data());
    if (fd_ < 0) path_.clear();
  }
  ~TempFile() {
    if (fd_ >= 0) ::close(fd_);
    if (!path_.empty()) ::unlink(path_.c_str());
  }
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;
  int Fd() const { return fd_; }
  const std::string& Path() const { return path_; }
  std::string Contents() const {
    if (path_.empty()) return {};
    std::ifstream in(path_, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

 private:
  std::string path_;
  int fd_ = -1;
};

struct HelperOutcome {
  ProgramResult result;
  std::string said;  // what the helper wrote, for the report of a failure
};

// Runs a helper with no terminal of its own: input from /dev/null (a
// question gets "no"), and what it writes kept aside, since it would land
// on the full-screen display.
HelperOutcome RunQuietly(Session& s, std::string_view name, const std::vector<std::string>& args) {
  TempFile out, err;
  StartOptions options;
  options.StdIn = "/dev/null";
  options.StdOut = out.Path().empty() ? "/dev/null" : out.Path();
  const int saved = ::dup(STDERR_FILENO);
  if (saved >= 0 && err.Fd() >= 0) ::dup2(err.Fd(), STDERR_FILENO);
  HelperOutcome o;
  o.result = RunHelperFor(s, name, args, options);
  if (saved >= 0) {
    ::dup2(saved, STDERR_FILENO);
    ::close(saved);
  }
  o.said = err.Contents() + out.Contents();
  return o;
}

// The first lines of what a helper said, for a message box.
std::string FirstLines(const std::string& text) {
  std::string shown;
  std::size_t lines = 0, start = 0;
  while (start < text.size() && lines < kShownLines) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    start = end + 1;
    if (line.find_first_not_of(" \t\r") == std::string::npos) continue;
    shown += "\r " + line;
    ++lines;
  }
  return shown;
}

// The result is there when the helper started, ended well and wrote it.
bool Succeeded(const HelperOutcome& o, bool exit_ok, const char* result, const std::string& helper,
               const std::string& source) {
  if (o.result.DosError != kDosOk) return false;  // reported by RunHelperFor
  if (exit_ok && FileExists(result)) return true;
  ErrorBox(" " + helper + " could not convert " + NameExt(source) + FirstLines(o.said));
  std::error_code ignored;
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
  // wavmaker ends with 128 when it converted the file.
  Succeeded(o, o.result.ExitCode == 128, kWavResult, "wavmaker", name);
  return kJobDone;
}

std::uint16_t ResampleVocJob(Session& s, ProgressBar* bar) {
  const std::string name = s.Choice.VocName;
  const ResampleResult r = ResampleVoc(name, s.Settings.Volume, bar);
  if (!r.ok()) ErrorBox(" " + NameExt(name) + ":\r " + r.Message());
  return kJobDone;
}

}  // namespace varkel::app
