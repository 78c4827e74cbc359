/*
 * Runs a helper to its end on the calling thread while its output collects in two temporary files,
 * which are read back and deleted before the outcome is returned. RunQuietly finds the program,
 * passes standard output by path and standard error through StartWithErrorsTo, then polls for an
 * exit code. Start failures are handled here, but a non-zero exit code is only passed on, so
 * callers test it and word their own message with FirstLines.
 */
#include "app/jobs/helper_run.h"

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <thread>

#include "app/helpers.h"
#include "app/programs.h"

namespace varkel::app {
namespace {

constexpr std::size_t kShownLines = 4;
constexpr auto kPollInterval = std::chrono::milliseconds(20);

// A temporary file that goes away with its holder.
class TempFile {
 public:
  TempFile() {
    const char* dir = std::getenv("TMPDIR");
    path_ = std::string(dir != nullptr && dir[0] == '/' ? dir : "/tmp") + "/varkel-helper-XXXXXX";
    fd_ = ::mkstemp(path_.data());
    // With no path, Contents gives an empty string, the destructor unlinks nothing and RunQuietly
    // falls back to /dev/null.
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

// The child inherits standard error; it goes to the file while the child
// is started, and comes back at once.
ChildProcess StartWithErrorsTo(const TempFile& err, const std::string& path,
                               const std::vector<std::string>& args, const StartOptions& options) {
  const int saved = ::dup(STDERR_FILENO);
  // Redirected only when the old descriptor was saved, because otherwise it could not be put back.
  // The change holds for the whole process until the restore below.
  if (saved >= 0 && err.Fd() >= 0) ::dup2(err.Fd(), STDERR_FILENO);
  ChildProcess child = StartProgram(path, args, options);
  if (saved >= 0) {
    ::dup2(saved, STDERR_FILENO);
    ::close(saved);
  }
  return child;
}

}  // namespace

HelperOutcome RunQuietly(Session& session, std::string_view name, const std::vector<std::string>& args,
                         const std::function<void()>& while_running, const std::string& stdin_path) {
  HelperOutcome o;
  const auto path = FindHelper(name);
  if (!path) {
    o.result.DosError = kDosNotFound;
    o.result.Errno = ENOENT;
  } else {
    TempFile out, err;
    StartOptions options;
    options.StdIn = stdin_path;
    options.StdOut = out.Path().empty() ? "/dev/null" : out.Path();
    ChildProcess child = StartWithErrorsTo(err, *path, args, options);
    o.result.DosError = child.DosError();
    o.result.Errno = child.Errno();
    if (child.DosError() == kDosOk) {
      for (;;) {
        // Polled before the first wait, so a helper that has already ended costs no delay. A slow
        // while_running postpones the moment its end is noticed.
        if (auto code = child.Poll()) {
          o.result.ExitCode = *code;
          break;
        }
        if (while_running) while_running();
        std::this_thread::sleep_for(kPollInterval);
      }
    }
    o.said = err.Contents() + out.Contents();
  }
  if (o.result.DosError == kDosNoMemory) session.PendingStartError = kDosNoMemory;
  else if (o.result.DosError != kDosOk) ErrorBox(StartFailureText(name, o.result));
  return o;
}

std::string FirstLines(const std::string& text) {
  std::string shown;
  std::size_t lines = 0, start = 0;
  while (start < text.size() && lines < kShownLines) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(start, end - start);
    start = end + 1;
    // Blank lines are skipped without counting towards the limit: "a\n\nb\n" gives "\r a\r b".
    if (line.find_first_not_of(" \t\r") == std::string::npos) continue;
    shown += "\r " + line;
    ++lines;
  }
  return shown;
}

}  // namespace varkel::app
