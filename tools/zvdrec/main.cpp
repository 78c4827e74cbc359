// zvdrec: records a greeting or a message from the voice modem into a ZVD
// or RMD file, from the command line.
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "core/zvd.h"
#include "modem/modem_record.h"
#include "platform/cli.h"
#include "platform/serial.h"
#include "platform/signal_chain.h"
#include "settings/config.h"
#include "settings/modem_setup.h"

namespace {

using namespace varkel;
using namespace varkel::modem;

// The option names here are written out a second time in main's command_line table, and neither is
// derived from the other, so an option added or renamed there needs its change here too.
constexpr std::string_view kUsageLines =
    "Usage: zvdrec [--port COMn|DEVICE] [--bits 2|3|celp] [--device N] [--seconds N]\n"
    "              [--silence SDS,SDI] [--keep-going] FILE.zvd|FILE.rmd\n"
    "\n"
    "Records from the voice modem into a ZVD file, or an RMD file (the raw\n"
    "modem data of Linux answering machines, 2-bit or 3-bit ADPCM only), by\n"
    "the file's extension, until Enter or Ctrl-C, the time given, or the\n"
    "modem's report of silence or quiet; a busy or dial tone always ends it.\n"
    "On a terminal the time recorded and the modem's events are shown.\n"
    "\n";

// The exit codes stand here as plain digits; they have to agree with the values of Exit below.
constexpr std::string_view kEpilogue =
    "\n"
    "The modem is the source: a port that cannot be opened or no modem on it\n"
    "gives 2, a modem that refuses the compression, the device or the silence\n"
    "setting 3, and so does CELP for an RMD file. A file that cannot be\n"
    "written gives 4; what was written before is kept. A recording that\n"
    "received nothing leaves an earlier file of that name as it was.\n";

// The recording keeps what came before a write failure, unlike the suite's
// other writers; and beyond the table, the recording cut short.
constexpr const char* kOwnExitCodes =
    "  4  the output could not be written (what came before it is kept)\n"
    "  5  the modem hung up or fell silent, or nothing was recorded\n";

// An unscoped enum, so main can return its values directly as the exit code. The first five are
// the shared codes of the command-line tools; 5 is this program's own and is explained in
// kOwnExitCodes.
enum Exit : int {
  kOk = cli::kExitOk,
  kUsage = cli::kExitUsage,
  kNoModem = cli::kExitSource,
  kRefused = cli::kExitRefused,
  kWrite = cli::kExitWrite,
  kCutShort = 5,
};

int Usage(const std::string& why) { return cli::UsageError("zvdrec", why); }

using cli::TakesNumber;

// The terminal side: Enter on standard input, the time and the events on
// standard error when it is a terminal.
class Console : public RecordHost {
 public:
  // `stops` is kept as a reference, so the HeldSignals object has to outlive the console; main
  // declares it first for that reason.
  Console(std::uint8_t compression, bool show, const HeldSignals& stops)
      : compression_(compression), show_(show), stops_(stops) {}

  // Looks at the caught signals first, so they still end the recording once standard input is no
  // longer watched. The poll has a timeout of 0 and read is called only after it reports
  // something, so asking does not hold up the recording.
  bool StopWanted() override {
    if (stops_.Caught() != 0) return true;
    if (!watchInput_) return false;
    pollfd p{STDIN_FILENO, POLLIN, 0};
    if (poll(&p, 1, 0) <= 0) return false;
    char buf[256];
    const ssize_t n = read(STDIN_FILENO, buf, sizeof buf);
    // At end of file poll reports the descriptor as ready on every call while read gives 0, so
    // without clearing the flag each later call would repeat both for nothing.
    if (n <= 0) {
      watchInput_ = false;  // nothing to read there (closed, /dev/null)
      return false;
    }
    // Other bytes are read and dropped: "abc" followed by Enter stops the recording just as Enter
    // alone does. Piped input containing a line end stops it too.
    for (ssize_t i = 0; i < n; ++i)
      if (buf[i] == '\n' || buf[i] == '\r') return true;
    return false;
  }
  void Started() override {
    if (show_) std::fputs("zvdrec: recording; Enter ends it\n", stderr);
  }
  // `bytes` is the total so far, not an increment. The line is redrawn only when the text of the
  // seconds changes, however often this is called.
  void Progress(std::uint64_t bytes) override {
    bytes_ = bytes;
    const std::string seconds = SecondsText(bytes, compression_);
    if (seconds != shown_) Show(seconds);
  }
  // Redraws even when the seconds are unchanged, since the event is what is new; the time comes
  // from the last total that Progress stored.
  void Event(char code) override {
    event_ = EventName(code);
    Show(SecondsText(bytes_, compression_));
  }
  // The status line is left without a line end, so this closes it before main prints its report;
  // nothing is printed if no status line was ever drawn.
  void Done() {
    if (show_ && !shown_.empty()) std::fputs("\n", stderr);
  }

 private:
  void Show(const std::string& seconds) {
    shown_ = seconds;
    if (!show_) return;
    // The carriage return goes back to the start of the line and the escape sequence erases what
    // is left of the old text, so a shorter event name leaves no remains of a longer one.
    std::string line = "\r  " + seconds + " s recorded";
    if (!event_.empty()) line += "   last event: " + event_;
    std::fprintf(stderr, "%s\x1b[K", line.c_str());
    std::fflush(stderr);
  }

  std::uint8_t compression_;
  bool show_;
  const HeldSignals& stops_;
  bool watchInput_ = true;
  std::uint64_t bytes_ = 0;
  std::string shown_;
  std::string event_;
};

}  // namespace

int main(int argc, char** argv) {
  std::string port, file;
  // -1 means that --bits was not given; 0 cannot serve for that, as it is the code of CELP.
  long bits = -1;  // ZVD compression code once known
  RecordSettings settings;
  long seconds = 0;

  // The handlers below write through references into port, bits, settings, seconds and file, so
  // these hold the user's values only after ReadCommandLine has run.
  const cli::CommandLine command_line{
      "zvdrec",
      kUsageLines,
      {
          {"port", 0, "COMn|DEVICE",
           "the modem's port: COM1 to COM4 or a device such as\n"
           "/dev/ttyUSB0 (default: the port of the setup)",
           [&](const std::string& v) { return !(port = v).empty(); }, "--port takes COM1 to COM4 or a device"},
          {"bits", 0, "2|3|celp",
           "compression: 2-bit ADPCM, 3-bit ADPCM or CELP\n"
           "(default: the compression of the setup)",
           [&](const std::string& v) {
             const auto code = settings::CompressionOption(v);
             if (code) bits = *code;
             return code.has_value();
           },
           "--bits takes 2, 3 or celp"},
          {"device", 0, "N",
           "the modem's device to record from, as its AT+VLS\n"
           "list numbers them (default 2, the telephone line)",
           TakesNumber(1, 255, settings.device), "--device takes a number from 1 to 255"},
          {"seconds", 0, "N", "end after N seconds of recording", TakesNumber(1, 86400, seconds),
           "--seconds takes a number from 1 to 86400"},
          {"silence", 0, "SDS,SDI",
           "silence detection: sensitivity 0 to 31 and the\n"
           "silence that counts in tenths of a second, 0 to 255\n"
           "(0 turns either off; default 15,70)",
           [&](const std::string& v) {
             // For "15,70" the comma is at 2: "15" becomes the sensitivity and "70" the time,
             // which is 7 seconds in tenths. Without a comma the value is refused.
             const std::size_t comma = v.find(',');
             return comma != std::string::npos &&
                    TakesNumber(0, 31, settings.silenceSensitivity)(v.substr(0, comma)) &&
                    TakesNumber(0, 255, settings.silenceTime)(v.substr(comma + 1));
           },
           "--silence takes SDS,SDI: 0 to 31 and 0 to 255"},
          {"keep-going", 0, {}, "silence and quiet do not end the recording",
           [&](const std::string&) { return settings.keepGoing = true; }, {}},
      },
      kEpilogue,
      kOwnExitCodes,
      20,
      [&](const std::string& operand) {
        // A returned text is the error message, an empty one accepts the operand; a second file
        // name is therefore refused.
        if (!file.empty()) return std::string("give one file");
        file = operand;
        return std::string();
      },
  };
  if (auto code = cli::ReadCommandLine(command_line, argc, argv)) return *code;
  if (file.empty()) return Usage("give the file to record into");
  if (file == "-") return Usage("the recording goes into a file, not standard output");
  const std::optional<RecordKind> kind = RecordKindOf(file);
  if (!kind) return Usage("the file to record into ends in .zvd or .rmd");
  settings.kind = *kind;

  // The setup's port and compression stand in for what is not given.
  std::error_code ec;
  const std::optional<settings::Config> config = settings::ReadConfigFile(settings::ConfigFilePath(), ec);
  if (bits < 0) bits = settings::SetupCompression(config);
  settings.compression = static_cast<std::uint8_t>(bits);
  // Checked only now because the compression may come from the setup rather than --bits, and still
  // before the port is opened.
  if (settings.kind == RecordKind::kRmd && settings.compression == 0) {
    std::fprintf(stderr, "zvdrec: %s: RMD has no CELP; record 2-bit or 3-bit ADPCM (--bits 2 or 3) or into a .zvd file\n",
                 file.c_str());
    return kRefused;
  }
  // 0 means no --seconds, as the option starts at 1; maxBytes then keeps its default. The cast
  // comes before the multiplication so that the product is formed in 64 bits.
  if (seconds > 0) settings.maxBytes = static_cast<std::uint64_t>(seconds) * RecordRate(settings.compression);

  const std::optional<settings::ModemPort> modem = settings::ModemPortFor(port, config);
  if (!modem) {
    std::fprintf(stderr, "zvdrec: no modem port in the setup (%s); give --port\n", settings::ConfigFilePath().c_str());
    return kNoModem;
  }
  const std::string& device = modem->device;

  SerialStartup();
  SerialPort com;
  if (!com.OpenDevice(device, {}, {}, modem->label)) {
    std::fprintf(stderr, "zvdrec: %s\n", com.OpenError().c_str());
    return kNoModem;
  }
  // Ctrl-C, a hang-up of the terminal or a kill end the recording the way
  // Enter does, so that what came is kept (the output policy would remove
  // it). The ending is bounded, so a second one need not cut it short.
  HeldSignals stops({SIGINT, SIGTERM, SIGHUP});

  Console console(settings.compression, isatty(STDERR_FILENO) != 0, stops);
  // A tool of today: the name as given.
  const RecordResult r = RecordZvdOnModem(com, settings, file, console, TargetNames::kLiteral);
  console.Done();
  const RecordReport report = ReportRecording(r, device, file);
  if (!report.line.empty()) std::fprintf(stderr, "zvdrec: %s\n", report.line.c_str());
  // There is no default case; both a recording cut short and one that received nothing exit with
  // 5.
  switch (report.ending) {
    case RecordEnding::kAsAsked: return kOk;
    case RecordEnding::kNoModem: return kNoModem;
    case RecordEnding::kRefused: return kRefused;
    case RecordEnding::kWriteFailed: return kWrite;
    case RecordEnding::kCutShort:
    case RecordEnding::kNothing: return kCutShort;
  }
  return kOk;
}
