// zvdanswer: the voice modem as an answering machine, unattended. A
// foreground program: one line per event on standard error, the service
// manager around it.
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>

#include "modem/answer.h"
#include "modem/modem.h"
#include "platform/cli.h"
#include "platform/serial.h"
#include "platform/ticks.h"
#include "settings/config.h"
#include "settings/modem_setup.h"

namespace {

using namespace varkel;
using namespace varkel::modem;

constexpr std::string_view kUsageLines =
    "Usage: zvdanswer [--port COMn|DEVICE] [--rings N] [--toll-saver] [--greeting FILE]\n"
    "                 [--folder DIR] [--bits 2|3|celp] [--max-seconds N] [--min-seconds N]\n"
    "                 [--remote-code DIGITS | --remote-code-file FILE] [--on-message CMD]\n"
    "                 [--once]\n"
    "\n"
    "Answers the telephone with the voice modem: plays the greeting, beeps and\n"
    "records the caller's message into MSG-YYYYMMDD-HHMMSS.ZVD in the folder,\n"
    "listed in messages.jsonl beside it. Runs until SIGTERM or SIGHUP; a modem\n"
    "that goes away is looked for again every 10 s, then every 60 s.\n"
    "\n";

constexpr const char* kOwnExitCodes = "  6  with --once: the call ended without a message\n";

// Returned only with --once, when NextCall gives an outcome other than a message, a stop or a lost
// modem; the text in kOwnExitCodes must name the same number.
constexpr int kExitNoMessage = 6;
// A modem that is not there is looked for again this often: first every
// 10 s for a minute, then every minute.
constexpr int kRetryFastMs = 10000;
constexpr int kRetrySlowMs = 60000;
// Six waits of 10 s make up the first minute; from the seventh failure in a row the wait is 60 s.
constexpr int kFastRetries = 6;
constexpr int kProbeTries = 3;

// Set by the signal handler and nowhere set back, so one signal ends the retry wait and the loops
// in main. The handler does nothing but store to it, because little else is allowed inside a
// signal handler.
std::atomic<bool> g_stop{false};
extern "C" void OnStop(int) { g_stop = true; }

// The flags stay zero, so SA_RESTART is off: a blocking system call that a signal interrupts can
// return early instead of starting over and holding up the stop.
void CatchStops() {
  struct sigaction sa {};
  sa.sa_handler = OnStop;
  sigemptyset(&sa.sa_mask);
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) sigaction(sig, &sa, nullptr);
}

int Usage(const std::string& why) { return cli::UsageError("zvdanswer", why); }

// Shared by --remote-code and --remote-code-file. "1234" passes; "123" is too short and "12 34"
// fails on the space. An empty code fails on its length.
bool RemoteCode(const std::string& code) {
  return code.size() >= 4 && code.size() <= 16 && code.find_first_not_of("0123456789") == std::string::npos;
}

// One line per event; time stamps only on a terminal (the journal adds its own).
class EventLog : public AnswerHost {
 public:
  EventLog() : stamps_(isatty(STDERR_FILENO) != 0) {}
  // Lets code that holds only the AnswerHost see the signal flag.
  bool StopWanted() override { return g_stop; }
  void Log(const std::string& line) override {
    std::string out;
    if (stamps_) {
      const std::time_t now = std::time(nullptr);
      std::tm local{};
      localtime_r(&now, &local);
      char stamp[32];
      std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S ", &local);
      out = stamp;
    }
    // The line is put together first and written with one call, so that stamp and text stay
    // together.
    out += line + "\n";
    std::fputs(out.c_str(), stderr);
    std::fflush(stderr);
  }

 private:
  bool stamps_;
};

// Sleeps through a retry's wait, waking for a stop.
void RetryWait(EventLog& log, int& failures) {
  // The count is compared before it is raised: 0 to 5 give 10 s, 6 and above give 60 s. It belongs
  // to main, which sets it back to 0 once a voice modem has answered.
  const int ms = failures++ < kFastRetries ? kRetryFastMs : kRetrySlowMs;
  log.Log("trying again in " + std::to_string(ms / 1000) + " s");
  // The wait runs to a fixed end time in sleeps of at most 500 ms, so a stop is noticed within
  // about half a second and sleeps that overrun do not add up.
  const std::int64_t end = ClockMilliseconds() + ms;
  while (!g_stop && ClockMilliseconds() < end) Delay(std::min<std::int64_t>(500, end - ClockMilliseconds()));
}

}  // namespace

int main(int argc, char** argv) {
  AnswerSettings settings;
  std::string port, folder;
  std::optional<std::uint8_t> bits;
  bool once = false;
  bool codeFileUnreadable = false;
  std::string codeFile;
  // Makes an option handler that stores into the given string and refuses an empty value. It keeps
  // a reference, so the string must outlive the reading of the command line.
  auto text = [](std::string& into) { return [&into](const std::string& v) { return !(into = v).empty(); }; };
  const cli::CommandLine command_line{
      "zvdanswer",
      kUsageLines,
      {
          {"port", 0, "COMn|DEVICE", "the modem's port (default: the port of the setup)", text(port),
           "--port takes COM1 to COM4 or a device"},
          {"rings", 0, "N", "answer after N rings, 1 to 20 (default 4)", cli::TakesNumber(1, 20, settings.rings),
           "--rings takes a number from 1 to 20"},
          {"toll-saver", 0, {}, "after 2 rings when messages wait unheard, else 5",
           cli::Sets(settings.tollSaver), {}},
          {"greeting", 0, "FILE", "the greeting (default: GREETING.ZVD in the folder)", text(settings.greeting),
           "--greeting takes a ZVD file"},
          {"folder", 0, "DIR",
           "the messages' folder (default:\n"
           "$XDG_DATA_HOME/varkel/messages, made if missing)",
           text(folder), "--folder takes a folder"},
          {"bits", 0, "2|3|celp", "the messages' compression (default: the setup's)",
           [&](const std::string& v) { return (bits = settings::CompressionOption(v)).has_value(); },
           "--bits takes 2, 3 or celp"},
          {"max-seconds", 0, "N", "a message ends after N seconds (default 120)",
           cli::TakesNumber(1, 3600, settings.maxSeconds),
           "--max-seconds takes a number from 1 to 3600"},
          {"min-seconds", 0, "N", "shorter messages are not kept (default 2)",
           cli::TakesNumber(0, 3600, settings.minSeconds),
           "--min-seconds takes a number from 0 to 3600"},
          {"remote-code", 0, "DIGITS",
           "4 to 16 digits keyed during the greeting play the\n"
           "unheard messages: 1 again, 7 to the trash, 9 next,\n"
           "* end (default: no remote access)",
           [&](const std::string& v) {
             if (!RemoteCode(v)) return false;
             settings.remoteCode = v;
             return true;
           },
           "--remote-code takes 4 to 16 digits"},
          {"remote-code-file", 0, "FILE", "the code from the first line of FILE, out of\nsight of other users",
           [&](const std::string& v) {
             std::ifstream in(v);
             std::string code;
             // A file that cannot be opened or is empty is accepted here and reported after
             // parsing, since the option's own error text speaks only of a wrong code. A blank
             // first line is still read, and fails as a code.
             if (!in || !std::getline(in, code)) {
               codeFileUnreadable = true;
               codeFile = v;
               return true;
             }
             // getline takes off only the line feed; with CR LF line ends the code would arrive as
             // "1234\r" and fail the digit check.
             if (!code.empty() && code.back() == '\r') code.pop_back();
             if (!RemoteCode(code)) return false;
             settings.remoteCode = code;
             return true;
           },
           "the first line of the --remote-code-file is not 4 to 16 digits"},
          {"on-message", 0, "CMD",
           "run through /bin/sh -c after each message kept, with\n"
           "its path as $1 and VARKEL_MESSAGE, VARKEL_CALLER and\n"
           "VARKEL_SECONDS in its environment",
           text(settings.onMessage), "--on-message takes a command"},
          {"once", 0, {}, "answer one call, then end", cli::Sets(once), {}},
      },
      {},
      kOwnExitCodes,
      26,
      [](const std::string& operand) { return "no file names are taken: " + operand; },
  };
  const std::optional<int> ended = cli::ReadCommandLine(command_line, argc, argv);
  // Other users read a command line: the code goes from it at once.
  for (int i = 1; i < argc; ++i) {
    char* value = nullptr;
    if (std::strcmp(argv[i], "--remote-code") == 0 && i + 1 < argc) value = argv[i + 1];
    // The "=" is part of the comparison, so --remote-code-file=FILE does not match and its path is
    // left alone.
    if (std::strncmp(argv[i], "--remote-code=", 14) == 0) value = argv[i] + 14;
    // Overwritten in place at the same length, after parsing has copied the code into the
    // settings; done any earlier, the parser would read only x's.
    if (value != nullptr) std::fill(value, value + std::strlen(value), 'x');
  }
  // Held back until here so that the code is blanked on this way out too.
  if (ended) return *ended;
  if (codeFileUnreadable) {
    std::fprintf(stderr, "zvdanswer: %s cannot be read\n", codeFile.c_str());
    return cli::kExitSource;
  }
  // Can only be checked once all options are read, as they may come in either order; equal values
  // are allowed.
  if (settings.minSeconds > settings.maxSeconds) return Usage("--min-seconds is more than --max-seconds");

  std::error_code ec;
  const std::optional<settings::Config> config = settings::ReadConfigFile(settings::ConfigFilePath(), ec);
  settings.compression = bits ? *bits : settings::SetupCompression(config);
  const std::optional<settings::ModemPort> modem = settings::ModemPortFor(port, config);
  if (!modem) {
    std::fprintf(stderr, "zvdanswer: no modem port in the setup (%s); give --port\n", settings::ConfigFilePath().c_str());
    return cli::kExitSource;
  }
  settings.folder = folder.empty() ? settings::DataDirectory() + "/messages" : folder;
  // This call sets ec anew, so an error left from reading the setup does not count against the
  // folder.
  std::filesystem::create_directories(settings.folder, ec);
  if (ec || !std::filesystem::is_directory(settings.folder)) {
    std::fprintf(stderr, "zvdanswer: %s cannot be made: %s\n", settings.folder.c_str(),
                 ec ? ec.message().c_str() : "not a folder");
    return cli::kExitWrite;
  }
  const std::string name = modem->label.empty() ? modem->device : modem->label;

  SerialStartup();
  CatchStops();
  EventLog log;
  int failures = 0;
  while (!g_stop) {
    SerialPort com;
    if (!com.OpenDevice(modem->device, {}, {}, modem->label)) {
      log.Log(com.OpenError());
      if (once) return cli::kExitSource;
      RetryWait(log, failures);
      continue;
    }
    // A modem busy with what came before may miss a probe's answer: three tries.
    ModemResults found;
    // Stops early once a voice modem has answered or the port itself has failed. A modem found
    // without voice is probed again as well.
    for (int attempt = 0; attempt < kProbeTries && !com.Failed() && !(found.ModemFound && found.ModemVoice);
         ++attempt)
      ProbeOpenModem(com, found);
    if (!found.ModemFound || !found.ModemVoice) {
      // The port's failure comes first, because it explains why no modem was found.
      log.Log(com.Failed()           ? com.Failure()
              : !found.ModemFound    ? "no modem answers on " + name
                                     : "the modem on " + name + " is no voice modem (" + found.ModemIdent + ")");
      if (once) return cli::kExitSource;
      com.CloseComPort();
      RetryWait(log, failures);
      continue;
    }
    // Only a working voice modem gets here, so one lost later is looked for at the fast pace
    // again.
    failures = 0;
    log.Log("waiting for calls on " + name + "; messages in " + settings.folder);
    bool lost = false;
    {
      // The inner block ends the machine's life before the port it works on is closed below.
      AnsweringMachine machine(com, settings, log);
      for (;;) {
        const CallOutcome outcome = machine.NextCall();
        if (outcome == CallOutcome::kStopped) break;
        if (outcome == CallOutcome::kModemLost) {
          lost = true;
          break;
        }
        if (once) return outcome == CallOutcome::kMessage ? cli::kExitOk : kExitNoMessage;
        if (g_stop) break;
      }
    }
    // The loop above ends without a loss only on a stop, which exits with kExitOk, with --once
    // too.
    if (!lost) break;
    if (once) return cli::kExitSource;
    // Closed before the wait, so the port is not held while nothing uses it; the next round opens
    // it afresh.
    com.CloseComPort();
    RetryWait(log, failures);
  }
  log.Log("stopped");
  return cli::kExitOk;
}
