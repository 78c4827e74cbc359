#include "app/modem/record_window.h"

#include <algorithm>

#include "core/zvd.h"

namespace varkel {
namespace {

constexpr int kSecondsLine = 6;
constexpr int kEventLine = 7;
// The Escape button is drawn two lines below this one: on the row where the
// playback window has it, below the event line.
constexpr int kAboveButtonLine = 6;

std::string NameAndExtension(const std::string& path) {
  std::size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The window's side of a recording: Escape stops it, the lines follow it.
class WindowWatcher : public RecordHost {
 public:
  WindowWatcher(PlaybackHost& host, std::uint8_t compression)
      : host_(host), text_(host.Text()), normal_(text_.Attr()), compression_(compression) {}

  bool StopWanted() override {
    for (int key = host_.PollKey(); key != -1; key = host_.PollKey()) {
      if (key != 27) continue;  // other keys are read and ignored
      text_.GotoXY(1, kAboveButtonLine);
      DrawPressedEscapeButton(text_, normal_);
      host_.Flush();
      return true;
    }
    return false;
  }
  void Started() override {
    text_.Write("CONNECT\r\n");
    text_.GotoXY(1, kAboveButtonLine);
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
  std::string shown_;
};

void Report(PlaybackHost& host, const RecordResult& r, const std::string& path) {
  const std::string kept = "\r What was received\r is kept. ";
  switch (r.outcome) {
    case RecordOutcome::kStopped:
    case RecordOutcome::kCancelled:
    case RecordOutcome::kLimit:
    case RecordOutcome::kModemEvent:
    case RecordOutcome::kModemEnded:
      return;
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
      return;
    case RecordOutcome::kStalled:
      host.Message(" The modem stopped sending." + kept, false);
      return;
    case RecordOutcome::kWriteFailed:
      host.Message(" " + NameAndExtension(path) + " cannot be written:\r " + r.reason + " ", false);
      return;
  }
}

}  // namespace

std::vector<int> RecordableDevices(const std::vector<int>& listed) {
  std::vector<int> devices;
  for (int d : listed)
    if (d != 0 && std::find(devices.begin(), devices.end(), d) == devices.end()) devices.push_back(d);
  return devices;
}

RecordResult RecordInWindow(PlaybackHost& host, SerialPort& com, const RecordSettings& settings,
                            const std::string& path) {
  ConsoleOut& text = host.Text();
  text.Write("\r\n");
  text.Write("  Compression: " + std::string(ZvdCompressionName(settings.compression)) + "\r\n");
  text.Write("  ModemDevice: " + DeviceName(settings.device) + "\r\n");
  text.Write("  Modem Init = ");
  host.Flush();
  WindowWatcher watcher(host, settings.compression);
  RecordResult r = RecordZvdOnModem(com, settings, path, watcher);
  Report(host, r, path);
  return r;
}

}  // namespace varkel
