/*
 * Runs one modem recording in a playback window and shows its progress. RecordInWindow writes the
 * opening lines, then passes a WindowWatcher to RecordZvdOnModem, which calls it back for the
 * start, progress, events and the question whether to stop. WindowRows does the drawing and key
 * polling, and the answering window uses it too. A caught signal takes a path of its own: the
 * recording stops, is kept under a free name, and no box is shown.
 */
#include "app/modem/record_window.h"

#include <algorithm>
#include <utility>

#include "core/zvd.h"

namespace varkel::app {
namespace {

constexpr int kSecondsLine = 6;
constexpr int kEventLine = 7;
// The Escape button is drawn two lines below this one: on the row where the
// playback window has it, below the event line.
constexpr int kAboveButtonLine = 6;

// The window's side of a recording: Escape stops it, the lines follow it.
class WindowWatcher : public modem::RecordHost {
 public:
  WindowWatcher(modem::PlaybackHost& host, std::uint8_t compression, const HeldSignals* ending, std::string folder)
      : rows_(host), compression_(compression), ending_(ending), folder_(std::move(folder)) {}

  bool Ending() const { return ending_ && ending_->Caught() != 0; }

  // Ending comes first, so after a signal no key is read and no button is drawn pressed.
  bool StopWanted() override { return Ending() || rows_.EscapePressed(kAboveButtonLine); }
  void Started() override {
    // Completes the "Modem Init = " line that RecordInWindow leaves open.
    rows_.Text().Write("CONNECT\r\n");
    rows_.DrawButton(kAboveButtonLine);
    // Written after the button because both start from row 6. shown_ stays empty here, so the
    // first Progress still draws.
    rows_.Line(kSecondsLine, "  Recorded   : 0.0 sec");
  }
  void Progress(std::uint64_t bytes) override {
    const std::string seconds = modem::SecondsText(bytes, compression_);
    // Redraws only when the text changes, not for each block of data.
    if (seconds == shown_) return;
    shown_ = seconds;
    rows_.Line(kSecondsLine, "  Recorded   : " + seconds + " sec");
  }
  void Event(char code) override { rows_.Line(kEventLine, "  Event      : " + modem::EventName(code)); }
  void Waiting() override { rows_.Waiting(); }
  // Nobody is left to save it under a name.
  bool Keep(OutputFile& out, std::string& keptAs, std::error_code& ec) override {
    if (!Ending()) return modem::RecordHost::Keep(out, keptAs, ec);
    return modem::KeepUnderFreeName(out, folder_, "REC", ".ZVD", keptAs, ec);
  }

 private:
  WindowRows rows_;
  std::uint8_t compression_;
  const HeldSignals* ending_;
  std::string folder_;
  std::string shown_;
};

}  // namespace

// ClrEol wipes what a longer earlier text left behind, so an empty text blanks the row.
void WindowRows::Line(int y, const std::string& text) {
  text_.GotoXY(1, y);
  text_.Write(text.substr(0, 37));
  text_.ClrEol();
  host_.Flush();
}

void WindowRows::DrawButton(int y) {
  text_.GotoXY(1, y);
  // normal_ is the attribute the console had when this object was built, so build it before
  // changing colours.
  modem::DrawEscapeButton(text_, normal_);
}

// Empties the key queue up to the first Escape: other keys are dropped, and those after the Escape
// stay unread. The row must be the one given to DrawButton, or the pressed button lands elsewhere.
bool WindowRows::EscapePressed(int y) {
  for (int key = host_.PollKey(); key != -1; key = host_.PollKey()) {
    if (key != 27) continue;
    text_.GotoXY(1, y);
    modem::DrawPressedEscapeButton(text_, normal_);
    host_.Flush();
    return true;
  }
  return false;
}

// Repeated devices are dropped as well: {2, 0, 3, 2} gives {2, 3}. An empty result makes the
// Record command report that there is no device.
std::vector<int> RecordableDevices(const std::vector<int>& listed) {
  std::vector<int> devices;
  for (int d : listed)
    if (d != 0 && std::find(devices.begin(), devices.end(), d) == devices.end()) devices.push_back(d);
  return devices;
}

modem::RecordResult RecordInWindow(modem::PlaybackHost& host, SerialPort& com,
                                   const modem::RecordSettings& settings, const std::string& path,
                                   const HeldSignals* ending) {
  modem::ConsoleOut& text = host.Text();
  text.Write("\r\n");
  text.Write("  Compression: " + std::string(ZvdCompressionName(settings.compression)) + "\r\n");
  text.Write("  ModemDevice: " + modem::DeviceName(settings.device) + "\r\n");
  text.Write("  Modem Init = ");
  // Shows the opening lines now, as the recording call below does not return until it is over.
  host.Flush();
  // The folder keeps its slash: "a/b.zvd" gives "a/", and a bare name gives an empty folder.
  const std::size_t slash = path.find_last_of('/');
  WindowWatcher watcher(host, settings.compression, ending,
                        slash == std::string::npos ? std::string() : path.substr(0, slash + 1));
  modem::RecordResult r = modem::RecordZvdOnModem(com, settings, path, watcher);
  if (watcher.Ending()) return r;  // the program ends: no box to close
  const modem::RecordReport report = modem::ReportRecording(r, {}, path);
  if (!report.box.empty()) host.Message(report.box, report.warning);
  return r;
}

}  // namespace varkel::app
