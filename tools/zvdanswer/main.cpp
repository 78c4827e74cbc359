// zvdanswer: the voice modem as an answering machine, unattended. A
// foreground program: one line per event on standard error, the service
// manager around it.
#include <getopt.h>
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

constexpr const char* kHelp =
    "Usage: zvdanswer [--port COMn|DEVICE] [--rings N] [--toll-saver] [--greeting FILE]\n"
    "                 [--folder DIR] [--bits 2|3|celp] [--max-seconds N] [--min-seconds N]\n"
    "                 [--remote-code DIGITS] [--on-message CMD] [--once]\n"
    "\n"
    "Answers the telephone with the voice modem: plays the greeting, beeps and\n"
    "records the caller's message into MSG-YYYYMMDD-HHMMSS.ZVD in the folder,\n"
    "listed in messages.jsonl beside it. Runs until SIGTERM or SIGHUP; a modem\n"
    "that goes away is looked for again every 10 s, then every 60 s.\n"
    "\n"
    "  --port COMn|DEVICE  the modem's port (default: the port of the setup)\n"
    "  --rings N           answer after N rings, 1 to 20 (default 4)\n"
    "  --toll-saver        after 2 rings when messages wait unheard, else 5\n"
    "  --greeting FILE     the greeting (default: GREETING.ZVD in the folder)\n"
    "  --folder DIR        the messages' folder (default:\n"
    "                      $XDG_DATA_HOME/varkel/messages, made if missing)\n"
    "  --bits 2|3|celp     the messages' compression (default: the setup's)\n"
    "  --max-seconds N     a message ends after N seconds (default 120)\n"
    "  --min-seconds N     shorter messages are not kept (default 2)\n"
    "  --remote-code DIGITS  4 to 16 digits keyed during the greeting play the\n"
    "                      unheard messages: 1 again, 7 to the trash, 9 next,\n"
    "                      * end (default: no remote access)\n"
    "  --remote-code-file FILE  the code from the first line of FILE, out of\n"
    "                      sight of other users\n"
    "  --on-message CMD    run through /bin/sh -c after each message kept, with\n"
    "                      its path as $1 and VARKEL_MESSAGE, VARKEL_CALLER and\n"
    "                      VARKEL_SECONDS in its environment\n"
    "  --once              answer one call, then end\n"
    "  -h, --help          this text\n"
    "  --version           the version\n";

constexpr const char* kOwnExitCodes = "  6  with --once: the call ended without a message\n";

constexpr int kExitNoMessage = 6;
// A modem that is not there is looked for again this often: first every
// 10 s for a minute, then every minute.
constexpr int kRetryFastMs = 10000;
constexpr int kRetrySlowMs = 60000;
constexpr int kFastRetries = 6;
constexpr int kProbeTries = 3;

std::atomic<bool> g_stop{false};
extern "C" void OnStop(int) { g_stop = true; }

void CatchStops() {
  struct sigaction sa {};
  sa.sa_handler = OnStop;
  sigemptyset(&sa.sa_mask);
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) sigaction(sig, &sa, nullptr);
}

int Usage(const std::string& why) { return cli::UsageError("zvdanswer", why); }

bool RemoteCode(const std::string& code) {
  return code.size() >= 4 && code.size() <= 16 && code.find_first_not_of("0123456789") == std::string::npos;
}

// One line per event; time stamps only on a terminal (the journal adds its own).
class EventLog : public AnswerHost {
 public:
  EventLog() : stamps_(isatty(STDERR_FILENO) != 0) {}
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
    out += line + "\n";
    std::fputs(out.c_str(), stderr);
    std::fflush(stderr);
  }

 private:
  bool stamps_;
};

// Sleeps through a retry's wait, waking for a stop.
void RetryWait(EventLog& log, int& failures) {
  const int ms = failures++ < kFastRetries ? kRetryFastMs : kRetrySlowMs;
  log.Log("trying again in " + std::to_string(ms / 1000) + " s");
  const std::int64_t end = ClockMilliseconds() + ms;
  while (!g_stop && ClockMilliseconds() < end) Delay(std::min<std::int64_t>(500, end - ClockMilliseconds()));
}

}  // namespace

int main(int argc, char** argv) {
  if (auto code = cli::AnswerStandardOptions(argc, argv, "zvdanswer", kHelp, kOwnExitCodes)) return *code;
  enum { kPort = 256, kRings, kTollSaver, kGreeting, kFolder, kBits, kMax, kMin, kRemote, kRemoteFile, kOnMessage, kOnce };
  static const option kOptions[] = {
      {"port", required_argument, nullptr, kPort},
      {"rings", required_argument, nullptr, kRings},
      {"toll-saver", no_argument, nullptr, kTollSaver},
      {"greeting", required_argument, nullptr, kGreeting},
      {"folder", required_argument, nullptr, kFolder},
      {"bits", required_argument, nullptr, kBits},
      {"max-seconds", required_argument, nullptr, kMax},
      {"min-seconds", required_argument, nullptr, kMin},
      {"remote-code", required_argument, nullptr, kRemote},
      {"remote-code-file", required_argument, nullptr, kRemoteFile},
      {"on-message", required_argument, nullptr, kOnMessage},
      {"once", no_argument, nullptr, kOnce},
      {nullptr, 0, nullptr, 0},
  };
  AnswerSettings settings;
  std::string port, folder;
  std::optional<std::uint8_t> bits;
  bool once = false;
  opterr = 0;
  int opt;
  while ((opt = getopt_long(argc, argv, ":", kOptions, nullptr)) != -1) {
    const std::string v = optarg != nullptr ? optarg : "";
    long n = 0;
    switch (opt) {
      case kPort:
        if (v.empty()) return Usage("--port takes COM1 to COM4 or a device");
        port = v;
        break;
      case kRings:
        if (!cli::ParseNumber(v, 1, 20, n)) return Usage("--rings takes a number from 1 to 20");
        settings.rings = static_cast<int>(n);
        break;
      case kTollSaver: settings.tollSaver = true; break;
      case kGreeting:
        if (v.empty()) return Usage("--greeting takes a ZVD file");
        settings.greeting = v;
        break;
      case kFolder:
        if (v.empty()) return Usage("--folder takes a folder");
        folder = v;
        break;
      case kBits:
        bits = settings::CompressionOption(v);
        if (!bits) return Usage("--bits takes 2, 3 or celp");
        break;
      case kMax:
        if (!cli::ParseNumber(v, 1, 3600, n)) return Usage("--max-seconds takes a number from 1 to 3600");
        settings.maxSeconds = static_cast<int>(n);
        break;
      case kMin:
        if (!cli::ParseNumber(v, 0, 3600, n)) return Usage("--min-seconds takes a number from 0 to 3600");
        settings.minSeconds = static_cast<int>(n);
        break;
      case kRemote:
        if (!RemoteCode(v)) return Usage("--remote-code takes 4 to 16 digits");
        settings.remoteCode = v;
        // Other users read a command line: the code goes from it at once.
        std::fill(optarg, optarg + std::strlen(optarg), 'x');
        break;
      case kRemoteFile: {
        std::ifstream in(v);
        std::string code;
        if (!in || !std::getline(in, code)) {
          std::fprintf(stderr, "zvdanswer: %s cannot be read\n", v.c_str());
          return cli::kExitSource;
        }
        if (!code.empty() && code.back() == '\r') code.pop_back();
        if (!RemoteCode(code)) return Usage("the first line of " + v + " is not 4 to 16 digits");
        settings.remoteCode = code;
        break;
      }
      case kOnMessage:
        if (v.empty()) return Usage("--on-message takes a command");
        settings.onMessage = v;
        break;
      case kOnce: once = true; break;
      case ':': return Usage(std::string(argv[optind - 1]) + " needs a value");
      default: return Usage("unknown option " + std::string(argv[optind - 1]));
    }
  }
  if (optind < argc) return Usage("no file names are taken: " + std::string(argv[optind]));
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
    if (!com.OpenDevice(modem->device, {}, modem->label)) {
      log.Log(com.OpenError());
      if (once) return cli::kExitSource;
      RetryWait(log, failures);
      continue;
    }
    // A modem busy with what came before may miss a probe's answer: three tries.
    ModemResults found;
    for (int attempt = 0; attempt < kProbeTries && !com.Failed() && !(found.ModemFound && found.ModemVoice);
         ++attempt)
      ProbeOpenModem(com, found);
    if (!found.ModemFound || !found.ModemVoice) {
      log.Log(com.Failed()           ? com.Failure()
              : !found.ModemFound    ? "no modem answers on " + name
                                     : "the modem on " + name + " is no voice modem (" + found.ModemIdent + ")");
      if (once) return cli::kExitSource;
      com.CloseComPort();
      RetryWait(log, failures);
      continue;
    }
    failures = 0;
    log.Log("waiting for calls on " + name + "; messages in " + settings.folder);
    bool lost = false;
    {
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
    if (!lost) break;
    if (once) return cli::kExitSource;
    com.CloseComPort();
    RetryWait(log, failures);
  }
  log.Log("stopped");
  return cli::kExitOk;
}
