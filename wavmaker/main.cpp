// wavmaker: VOC files to RIFF WAVE files.
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/output_file.h"
#include "wavmaker/command_line.h"
#include "wavmaker/convert_file.h"

namespace {

using namespace varkel;
using namespace varkel::wave;

const char kUsage[] =
    "Usage: Wavmaker sourcefile [targetfile] /switches\n\n"
    "where  /C[1|2]        : Channel, mono or stereo.\n"
    "       /R[11|22|44]   : Sampling Rate, default 11k.\n"
    "       /S[ON|OFF]     : Expand Silence, default off.\n"
    "       /L[ON|OFF]     : Expand repeat loop, default off.\n";

// The terminal's settings while the question waits for a key: an interrupt
// restores them and removes the target being written.
struct termios g_saved;
volatile sig_atomic_t g_raw = 0;

void OnSignal(int sig) {
  if (g_raw) ::tcsetattr(STDIN_FILENO, TCSANOW, &g_saved);
  RemoveWorkingFiles();
  ::signal(sig, SIG_DFL);
  ::raise(sig);
}

void InstallSignalHandlers() {
  struct sigaction sa = {};
  sa.sa_handler = OnSignal;
  for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) ::sigaction(sig, &sa, nullptr);
}

// Reads characters until Y or N; the end of the input counts as N.
bool ReadYesNo() {
  for (;;) {
    unsigned char ch;
    ssize_t n = ::read(STDIN_FILENO, &ch, 1);
    if (n == 0) return false;
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (ch == 'y' || ch == 'Y') return true;
    if (ch == 'n' || ch == 'N') return false;
  }
}

void Show(const std::string& question) {
  std::fputs(question.c_str(), stdout);
  std::fflush(stdout);
}

// One key from the terminal without echo, or characters from a pipe.
bool AskOverwrite(const std::string& question) {
  if (!::isatty(STDIN_FILENO) || ::tcgetattr(STDIN_FILENO, &g_saved) != 0) {
    Show(question);
    return ReadYesNo();
  }
  struct termios raw = g_saved;
  raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  g_raw = 1;
  ::tcsetattr(STDIN_FILENO, TCSANOW, &raw);
  Show(question);
  bool yes = ReadYesNo();
  ::tcsetattr(STDIN_FILENO, TCSANOW, &g_saved);
  g_raw = 0;
  return yes;
}

int Usage() {
  std::fputs(kUsage, stdout);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::fputs("Wavmaker: VOC to WAVE file converter, version 1.01\n"
             "Varkel voice file suite, for Linux terminals.\n\n",
             stdout);
  if (argc < 2) return Usage();

  CommandLine cl = ParseCommandLine(std::vector<std::string>(argv + 1, argv + argc));
  for (const std::string& e : cl.extra) std::printf("extra parameter %s is ignored\n", e.c_str());
  if (cl.invalidSwitch) {
    std::fputs("invalid switch\n", stdout);
    return 0;
  }
  if (cl.help || !cl.source) return Usage();

  InstallSignalHandlers();
  Console console;
  console.confirmOverwrite = AskOverwrite;
  const std::string source = WithExtension(*cl.source, ".VOC");
  const std::string rawSource = WithExtension(*cl.rawSource, ".VOC");

  if (cl.target) {
    FileNames names{source, ResolvePath(rawSource).value_or(rawSource), WithExtension(*cl.target, ".WAV")};
    int rc = ExitCode(ConvertFile(names, cl.options, console));
    std::fflush(stdout);
    return rc;
  }

  std::error_code ec;
  std::vector<FoundFile> found = FindFiles(rawSource, ec);
  if (found.empty()) {
    std::fputs("Error : file not found \n", stdout);
    return 0;
  }
  const std::string dir(DirectoryPart(source));
  bool converted = false;
  for (const FoundFile& f : found) {
    FileNames names{dir + f.name, f.path, WithExtension(UpperAscii(f.name), ".WAV")};
    FileResult r = ConvertFile(names, cl.options, console);
    if (r == FileResult::WriteFailed) {
      std::fflush(stdout);
      return ExitCode(r);
    }
    converted = converted || r == FileResult::Converted;
  }
  std::fflush(stdout);
  // A run converts many files; 128 says that at least one was converted.
  return converted ? 128 : 0;
}
