#include "app/modem/record_window.h"

#include <algorithm>
#include <utility>

#include "core/zvd.h"

namespace varkel {
namespace {

constexpr int kSecondsLine = 6;
constexpr int kEventLine = 7;

std::string NameAndExtension(const std::string& path) {
  std::size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The window's side of a recording: Escape stops it, the lines follow it.
class WindowWatcher : public RecordHost {
 public:
  WindowWatcher(PlaybackHost& host, std::uint8_t compression, const HeldSignals* ending, std::string folder)
      : host_(host), text_(host.Text()), normal_(text_.Attr()), compression_(compression), ending_(ending),
        folder_(std::move(folder)) {}

  bool Ending() const { return ending_ && ending_->Caught() != 0; }

  bool StopWanted() override {
    if (Ending()) return true;
    for (int key = host_.PollKey(); key != -1; key = host_.PollKey()) {
      if (key != 27) continue;  // other keys are read and ignored
      text_.GotoXY(1, kEventLine);
      DrawPressedEscapeButton(text_, normal_);
      host_.Flush();
      return true;
    }
    return false;
  }
  void Started() override {
    text_.Write("CONNECT\r\n");
    text_.GotoXY(1, kEventLine);
    DrawEscapeButton(text_, normal_);
    Line(kSecondsLine, "  Recorded   : 0.0 sec");
  }
  void Progress(std::uint64_t bytes) override {
    const std::string seconds = SecondsText(bytes, compression_);
    if (seconds == shown_) return;
    shown_ = seconds;
    Line(kSecondsLine, "  Recorded   : " + seconds + " sec");
  }
  void Event(char code) override { Line(kEventLine, "  Event      : " + EventName(code)); }
  // Nobody is left to save it under a name.
  bool Keep(OutputFile& out, std::string& keptAs, std::error_code& ec) override {
    if (!Ending()) return RecordHost::Keep(out, keptAs, ec);
    return KeepUnderFreeName(out, folder_, "REC", ".ZVD", keptAs, ec);
  }

 private:
  void Line(int y, const std::string& text) {
    text_.GotoXY(1, y);
    text_.Write(text.substr(0, 37));
    text_.ClrEol();
    host_.Flush();
  }

  PlaybackHost& host_;
  ConsoleOut& text_;
  std::uint8_t normal_;
  std::uint8_t compression_;
  const HeldSignals* ending_;
  std::string folder_;
  std::string shown_;
};

void Report(PlaybackHost& host, const RecordResult& r, const std::string& path) {
  const std::string kept = "\r What was received\r is kept. ";
  if (NothingRecorded(r)) {
    std::string why;
    switch (r.outcome) {
      case RecordOutcome::kModemEvent: why = EventName(r.event) + "\r before any data came. "; break;
      case RecordOutcome::kModemEnded: why = "the modem ended\r before any data came. "; break;
      case RecordOutcome::kStalled: why = "the modem sent no data. "; break;
      case RecordOutcome::kHungUp: why = "the modem hung up\r before any data came. "; break;
      default: why = "stopped before\r any data came. "; break;
    }
    host.Message(" Nothing was recorded:\r " + why, false);
    return;
  }
  switch (r.outcome) {
    case RecordOutcome::kStopped:
    case RecordOutcome::kCancelled:
    case RecordOutcome::kLimit:
    case RecordOutcome::kModemEvent:
    case RecordOutcome::kModemEnded:
      break;
    case RecordOutcome::kNoModem:
    case RecordOutcome::kNoAnswer:
      host.Message(" The modem did not answer\r " + r.command + "\r within 5 seconds. ", false);
      return;
    case RecordOutcome::kRefused:
      host.Message(" The modem refuses\r " + r.command + " ", false);
      return;
    case RecordOutcome::kSetupFailed:
      host.Message(" The serial line failed:\r " + r.reason + " ", false);
      return;
    case RecordOutcome::kHungUp:
      host.Message(" The modem hung up." + kept, false);
      break;
    case RecordOutcome::kStalled:
      host.Message(" The modem stopped sending." + kept, false);
      break;
    case RecordOutcome::kWriteFailed:
      host.Message(" " + NameAndExtension(path) + " cannot be written:\r " + r.reason +
                       (r.kept ? " \r The first " + SecondsText(r.bytes, r.compression) + " sec\r are kept. " : " "),
                   false);
      break;
  }
  if (r.unstopped) host.Message(" The modem did not stop\r when asked. ", true);
}

}  // namespace

std::vector<int> RecordableDevices(const std::vector<int>& listed) {
  std::vector<int> devices;
  for (int d : listed)
    if (d != 0 && std::find(devices.begin(), devices.end(), d) == devices.end()) devices.push_back(d);
  return devices;
}

RecordResult RecordInWindow(PlaybackHost& host, SerialPort& com, const RecordSettings& settings,
                            const std::string& path, const HeldSignals* ending) {
  ConsoleOut& text = host.Text();
  text.Write("\r\n");
  text.Write("  Compression: " + std::string(ZvdCompressionName(settings.compression)) + "\r\n");
  text.Write("  ModemDevice: " + DeviceName(settings.device) + "\r\n");
  text.Write("  Modem Init = ");
  host.Flush();
  const std::size_t slash = path.find_last_of('/');
  WindowWatcher watcher(host, settings.compression, ending,
                        slash == std::string::npos ? std::string() : path.substr(0, slash + 1));
  RecordResult r = RecordZvdOnModem(com, settings, path, watcher);
  if (!watcher.Ending()) Report(host, r, path);
  return r;
}

}  // namespace varkel
