// wavmaker: VOC files to RIFF WAVE files.
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/cli.h"
#include "platform/files.h"
#include "platform/output_file.h"
#include "wavmaker/command_line.h"
#include "wavmaker/convert_file.h"
#include "wavmaker/voc_to_wave.h"

namespace {

using namespace varkel;
using namespace varkel::wave;

// Printed when no source is named; an invalid switch gets only its own message.
const char kUsage[] =
    "Usage: Wavmaker sourcefile [targetfile] /switches\n\n"
    "where  /C[1|2]        : Channel, mono or stereo.\n"
    "       /R[11|22|44]   : Sampling Rate, default 11k.\n"
    "       /S[ON|OFF]     : Expand Silence, default off.\n"
    "       /L[ON|OFF]     : Expand repeat loop, default off.\n";

constexpr const char* kProgram = "wavmaker";
constexpr std::string_view kVersion = "1.01";  // the banner's, and --version

const char kHelp[] =
    "Usage: wavmaker SOURCE [TARGET] [/switches]\n"
    "       wavmaker SOURCE... [/switches]\n"
    "\n"
    "Converts Creative Voice Files (8-bit, mono or stereo) into RIFF WAVE files of\n"
    "8-bit PCM. Names are upper-cased; a source gets the extension .VOC, a target\n"
    ".WAV. With one name and no target, the name may hold wildcards (quote them):\n"
    "every file that matches is converted into the current folder. With several\n"
    "names, where the second is an existing VOC file, each one is converted next\n"
    "to itself (wavmaker *.voc /R22).\n"
    "\n"
    "  /C1, /C2          channels: mono (default) or stereo\n"
    "  /R11, /R22, /R44  sampling rate: 11025 (default), 22050 or 44100 samples/s\n"
    "  /SON, /SOFF       silence blocks written out as silence (default off)\n"
    "  /LON, /LOFF       repeat loops played out (default off)\n"
    "  -y                an existing target is overwritten without a question\n"
    "  -n                an existing target is kept, without a question\n"
    "  -h, --help        this text\n"
    "  --version         the version\n"
    "\n"
    "Switches may also begin with \"-\" (-R22) and are read in any letter case.\n"
    "Without -y or -n, wavmaker asks before it overwrites a file.\n";

// The terminal's settings while the question waits for a key: an interrupt
// restores them and removes the target being written.
struct termios g_saved;
// Nonzero while g_saved holds settings that may have to be put back; OnSignal reads it.
volatile sig_atomic_t g_raw = 0;

// After the cleanup the default action is put back and the signal raised again, so that the
// process ends by the signal and the calling shell can see it. The signal is blocked while its
// handler runs, so the raise takes effect on return.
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
    // Read byte by byte from the descriptor, without stdio buffering, so that later answers in a
    // pipe stay there for later questions: "y\nn\n" answers two questions with Y and N, the
    // newline between them being skipped.
    ssize_t n = ::read(STDIN_FILENO, &ch, 1);
    if (n == 0) return false;
    if (n < 0) {
      // A read broken off by a signal is tried again and not taken as an N.
      if (errno == EINTR) continue;
      return false;
    }
    if (ch == 'y' || ch == 'Y') return true;
    if (ch == 'n' || ch == 'N') return false;
  }
}

void Show(const std::string& question) {
  std::fputs(question.c_str(), stdout);
  // The question ends without a newline, so a line-buffered stdout would hold it back while the
  // program waits.
  std::fflush(stdout);
}

// One key from the terminal without echo, or characters from a pipe.
bool AskOverwrite(const std::string& question) {
  // With piped input, or when the settings cannot be read, the terminal is left alone and g_raw
  // stays 0.
  if (!::isatty(STDIN_FILENO) || ::tcgetattr(STDIN_FILENO, &g_saved) != 0) {
    Show(question);
    return ReadYesNo();
  }
  struct termios raw = g_saved;
  // Without ICANON a key arrives before Enter is pressed. ISIG is left as it was, so Ctrl-C can
  // still raise SIGINT and reach OnSignal.
  raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
  // The read blocks until one byte is there, with no timeout.
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  // Set before the terminal changes and cleared only after it is restored, so that a signal at any
  // point between finds the flag set. Restoring settings that have not changed yet does no harm.
  g_raw = 1;
  ::tcsetattr(STDIN_FILENO, TCSANOW, &raw);
  Show(question);
  bool yes = ReadYesNo();
  ::tcsetattr(STDIN_FILENO, TCSANOW, &g_saved);
  g_raw = 0;
  return yes;
}

int Usage(const std::string& why) {
  std::fputs(kUsage, stdout);
  std::fflush(stdout);
  return cli::UsageError(kProgram, why);
}

// A second name that is an existing VOC file is a source, not a target.
bool IsExistingVoc(const std::string& name) {
  std::error_code ec;
  // The name is tested without adding .VOC, unlike the source names converted later. Anything but
  // a regular file gives a closed File, which fails the test below.
  File f = IsRegularFile(name) ? File::OpenRead(ResolvePath(name).value_or(name), ec) : File();
  std::uint8_t header[kVocFileHeaderSize];
  return f.IsOpen() && f.Read(header, sizeof header, ec) == sizeof header && HasVocCheckWord(header);
}

// What the files of one run share: the same options and console for each, and an exit code that
// starts at success and only rises.
struct Run {
  WaveOptions options;
  Console console;
  int code = cli::kExitOk;

  // One result into the run's exit code: the worst one counts.
  void Count(FileResult r) { code = std::max(code, ExitCode(r)); }
};

// Every file that matches the pattern `name` (a source name, wildcards
// allowed), each into `target_dir` under its own name with .WAV. False when
// a full disk ended the run.
bool ConvertMatches(Run& run, const std::string& name, const std::string& target_dir) {
  // Two spellings are kept: the upper-cased one for messages, the typed one for the search on
  // disk.
  const std::string source = WithExtension(UpperAscii(name), ".VOC");
  const std::string raw = WithExtension(name, ".VOC");
  std::error_code ec;
  std::vector<FoundFile> found = FindFiles(raw, ec);
  if (found.empty()) {
    std::fputs("Error : file not found \n", stdout);
    std::fflush(stdout);
    // A search that finds nothing without an error is still reported as a missing file. The result
    // is true all the same, so that the remaining names of the run get their turn.
    if (!ec) ec = std::make_error_code(std::errc::no_such_file_or_directory);
    std::fprintf(stderr, "%s: %s: %s\n", kProgram, raw.c_str(), ErrorText(ec).c_str());
    run.code = std::max(run.code, static_cast<int>(cli::kExitSource));
    return true;
  }
  const std::string dir(DirectoryPart(source));
  for (const FoundFile& f : found) {
    FileNames names{dir + f.name, f.path, target_dir + WithExtension(UpperAscii(f.name), ".WAV")};
    const FileResult r = ConvertFile(names, run.options, run.console);
    run.Count(r);
    if (r == FileResult::WriteFailed) return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  // Answered ahead of the banner, so that the help and version texts come out without it.
  if (auto code = cli::AnswerStandardOptions(argc, argv, kProgram, kHelp, {}, kVersion)) return *code;
  std::printf("Wavmaker: VOC to WAVE file converter, version %.*s\n"
              "Varkel voice file suite, for Linux terminals.\n\n",
              static_cast<int>(kVersion.size()), kVersion.data());
  if (argc < 2) return Usage("no source file given");

  CommandLine cl = ParseCommandLine(std::vector<std::string>(argv + 1, argv + argc));
  // wavmaker *.voc: the shell gives every name, and none of them is a target.
  const bool several = cl.names.size() >= 2 && IsExistingVoc(cl.names[1]);
  if (!several)
    for (const std::string& e : cl.extra) std::printf("extra parameter %s is ignored\n", e.c_str());
  // Checked before the missing source: parsing stopped at the bad switch, so a source typed after
  // it has not been seen.
  if (cl.invalidSwitch) {
    std::fputs("invalid switch\n", stdout);
    std::fflush(stdout);
    return cli::UsageError(kProgram, "invalid switch " + cl.badSwitch);
  }
  if (!cl.source) return Usage("no source file given");

  // In place before the first question changes the terminal and before the first target is
  // created.
  InstallSignalHandlers();
  Run run;
  run.options = cl.options;
  run.console.overwrite = cl.overwrite;
  run.console.confirmOverwrite = AskOverwrite;

  if (several) {
    for (const std::string& name : cl.names)
      if (!ConvertMatches(run, name, std::string(DirectoryPart(name)))) break;
  } else if (cl.target) {
    const std::string source = WithExtension(*cl.source, ".VOC");
    const std::string rawSource = WithExtension(*cl.rawSource, ".VOC");
    // A name that does not resolve is passed on as typed, and ConvertFile then reports it as
    // missing.
    FileNames names{source, ResolvePath(rawSource).value_or(rawSource), WithExtension(*cl.target, ".WAV")};
    run.Count(ConvertFile(names, run.options, run.console));
  } else {
    ConvertMatches(run, *cl.rawSource, "");
  }
  return cli::FinishOutput(kProgram, run.code);
}
