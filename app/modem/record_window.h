// Recording in the main program: the small dialog that picks the modem's
// device and the silence detection, the window the recording runs in (the
// playback's console window), and the save prompt after it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "modem/modem_play.h"
#include "modem/modem_record.h"
#include "platform/signal_chain.h"

namespace varkel::app {

// The rows of a modem window that its work rewrites, and its Escape button.
class WindowRows {
 public:
  explicit WindowRows(modem::PlaybackHost& host) : host_(host), text_(host.Text()), normal_(text_.Attr()) {}
  // Row `y` shows `text`, cut to the window, and nothing after it.
  void Line(int y, const std::string& text);
  // The button, its top on row `y`.
  void DrawButton(int y);
  // Reads the keys waiting (others are ignored); on Escape the button on
  // row `y` is drawn pressed.
  bool EscapePressed(int y);
  modem::ConsoleOut& Text() { return text_; }
  void Waiting() { host_.Waiting(); }

 private:
  modem::PlaybackHost& host_;
  modem::ConsoleOut& text_;
  std::uint8_t normal_;
};

// The devices a recording may come from: the modem's list without 0 (no
// device), in its order.
std::vector<int> RecordableDevices(const std::vector<int>& listed);

// Runs a recording inside a playback-style window: the compression and the
// device first, then the seconds recorded and the last event while the data
// comes, with an Escape button that stops it. Failures are reported in
// message boxes, and whether the file was kept is said there too.
//
// A signal held by `ending` (the terminal closed, a kill) stops it as
// Escape does; what came is then kept as the next free RECnnnnn.ZVD beside
// `path`, never over a file, and no message is shown: the program ends.
modem::RecordResult RecordInWindow(modem::PlaybackHost& host, SerialPort& com,
                                   const modem::RecordSettings& settings, const std::string& path,
                                   const HeldSignals* ending = nullptr);

}  // namespace varkel::app
