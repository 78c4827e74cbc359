/*
 * Runs the answering machine modally in a playback window until Escape is pressed or the modem is
 * lost. AnswerCallsInWindow gives ShowModemPlayback a lambda that wraps the window in a WindowHost
 * and calls the machine's NextCall over and over. The machine works back through that host: Show
 * and Log rewrite fixed rows, and StopWanted polls the keyboard. Once the machine is gone, a lost
 * modem is reported and a working line leaves voice mode.
 */
#include "app/modem/answer_window.h"

#include "app/modem/modem_window.h"
#include "app/modem/record_window.h"
#include "core/zvd.h"
#include "modem/answer.h"
#include "modem/dialogue.h"
#include "modem/modem_play.h"
#include "ui/application.h"

namespace varkel::app {
namespace {

constexpr std::string_view kTitle = " Answer calls ";
constexpr int kStateLine = 2;
constexpr int kCallerLine = 3;
constexpr int kSecondsLine = 4;
constexpr int kKeptLine = 5;
constexpr int kEventLine = 6;
constexpr int kButtonLine = 7;
// Escape is looked for this often while the modem is quiet.
constexpr int kKeyWakeMs = 50;

std::string StateText(const modem::CallView& v) {
  switch (v.state) {
    case modem::CallState::kWaiting: return "Waiting for a call...";
    case modem::CallState::kRinging: return "Ringing (" + std::to_string(v.rings) + ")";
    case modem::CallState::kGreeting: return "Playing greeting";
    case modem::CallState::kRecording: return "Recording message";
    case modem::CallState::kRemote: return "Playing messages";
    case modem::CallState::kHangingUp: return "Hanging up";
  }
  // Reached only by a state outside the cases above; its row then shows just the indent.
  return {};
}

class WindowHost : public modem::AnswerHost {
 public:
  explicit WindowHost(modem::PlaybackHost& host) : rows_(host) { rows_.DrawButton(kButtonLine); }

  // Asked at every turn of the machine's waits: the status line's clock
  // keeps time there too.
  bool StopWanted() override {
    rows_.Waiting();
    // EscapePressed consumes the key, so the stop is remembered: later calls must still answer
    // true.
    if (!stopped_) stopped_ = rows_.EscapePressed(kButtonLine);
    return stopped_;
  }
  void Log(const std::string& line) override { rows_.Line(kEventLine, "  Event      : " + line); }
  void Show(const modem::CallView& v) override {
    rows_.Line(kStateLine, "  " + StateText(v));
    // An empty text still goes to Line, which blanks the row; otherwise the last call's number
    // would stay on screen.
    rows_.Line(kCallerLine, v.caller.empty() ? "" : "  Caller     : " + v.caller);
    rows_.Line(kSecondsLine, v.state == modem::CallState::kRecording ? "  Recorded   : " + v.seconds + " sec" : "");
    rows_.Line(kKeptLine, v.lastKept.empty() ? "" : "  Last kept: " + v.lastKept);
  }
  int WakeMs() const override { return kKeyWakeMs; }

 private:
  WindowRows rows_;
  bool stopped_ = false;
};

}  // namespace

void AnswerCallsInWindow(Session& s) {
  // Without a voice modem or a running application it returns silently, and the port is not
  // touched.
  if (!s.Modem.ModemVoice || ui::Application::Current() == nullptr) return;
  modem::AnswerSettings settings;
  settings.folder = ".";
  // A setting past the last button takes the last one's, CELP.
  settings.compression =
      ZvdByte(CompressionFromAdpcmFormat(s.Settings.AdpcmFormat).value_or(ZvdCompression::kCelp));
  ShowModemPlayback(kTitle, [&](modem::PlaybackHost& host) -> std::uint16_t {
    WindowHost watcher(host);
    SerialPort& com = ComPort();
    modem::CallOutcome outcome = modem::CallOutcome::kNoMessage;
    {
      // The inner block destroys the machine before the message box and LeaveVoiceMode below, so
      // it no longer holds com then.
      modem::AnsweringMachine machine(com, settings, watcher);
      while (!watcher.StopWanted()) {
        outcome = machine.NextCall();
        // Other outcomes, such as kNoMessage, lead on to the next call.
        if (outcome == modem::CallOutcome::kStopped || outcome == modem::CallOutcome::kModemLost) break;
      }
    }
    // A failed line is told apart from a silent modem, since only the line has a Failure text to
    // show.
    if (outcome == modem::CallOutcome::kModemLost) {
      host.Message(com.Failed() ? " The serial line failed:\r " + com.Failure() + " "
                                : " The modem stopped answering. ",
                   false);
    }
    // Back to data mode, as after a playback.
    if (!com.Failed()) modem::LeaveVoiceMode(com, [&] { host.Waiting(); });
    return ui::cmCancel;
  });
}

}  // namespace varkel::app
