// The window the modem playback runs in: a small dialog without frame icons
// whose inside is a console, written line by line while the playback works.
// No events are handled while it runs: the playback polls the keyboard.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "modem/modem_play.h"
#include "ui/window.h"

namespace varkel::ui {
class TextConsole;
}

namespace varkel::app {

using PlaybackProc = std::function<std::uint16_t(modem::PlaybackHost&)>;

class ModemPlayWindow : public ui::Dialog, public modem::PlaybackHost {
 public:
  ModemPlayWindow(const ui::Rect& bounds, std::string title, PlaybackProc proc);
  ~ModemPlayWindow() override;

  // Runs Proc inside the window; 11 without one.
  int Execute() override;
  // Without a Proc the window is not valid.
  bool Valid(std::uint16_t command) override;

  modem::ConsoleOut& Text() override;
  void Flush() override;
  int PollKey() override;
  void Message(std::string_view text, bool warning) override;
  void Waiting() override;

  PlaybackProc Proc;

 private:
  class Console;
  std::unique_ptr<Console> console_;
  ui::TextConsole* view_ = nullptr;
};

// While the modem's dialogues wait, the screen keeps its time (the clock on
// the status line): the hook they are given.
void KeepScreenTime();

// Runs `proc` modally in a playback window on the screen rectangle
// (20,4)-(60,16), titled `title`, and returns its result.
std::uint16_t ShowModemPlayback(std::string_view title, PlaybackProc proc);

// The main program's playback of `zvdName` on ComPort() for the modem the
// probe found; `outputDevice` is the setting (0 the modem's speaker, 1 the
// line).
PlaybackProc ModemPlayback(const modem::ModemResults& modem, std::string zvdName, int outputDevice);

}  // namespace varkel::app
