// Playing a ZVD file on the voice modem: the AT dialogue that puts the modem
// into voice mode, the DLE-framed data with the pause whenever the modem
// speaks, and the closing dialogue. The window it runs in is apart from it,
// behind PlaybackHost, so that the dialogue runs without a screen too.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "modem/dialogue.h"
#include "modem/modem.h"
#include "modem/text_window.h"
#include "platform/serial.h"

namespace varkel::modem {

// The screen side of a playback.
class PlaybackHost {
 public:
  virtual ~PlaybackHost() = default;
  // The console-style text window the playback writes to.
  virtual ConsoleOut& Text() = 0;
  // Shows what was written so far.
  virtual void Flush() = 0;
  // A key pressed (27 for Escape), or -1 when none is waiting.
  virtual int PollKey() = 0;
  // A message box with an OK button; returns when it is closed. The text
  // breaks lines at carriage returns.
  virtual void Message(std::string_view text, bool warning) = 0;
  // Called again and again while the dialogue waits, at least every
  // kWaitSliceMs: time passes for the screen too.
  virtual void Waiting() {}
};

// The file's name as the modem windows show it: without its folder.
std::string NameAndExtension(const std::string& path);

// A pause the modem asked for ends the playback when it lasts longer.
constexpr int kPauseBoundMs = 5000;

// The Escape button of the modem windows, with its shadow, two lines below
// the cursor's line; the cursor goes back to column 1 of that line. Pressed
// (drawn from the same line), the button moves right by one and loses its
// shadow.
void DrawEscapeButton(ConsoleOut& text, std::uint8_t normal);
void DrawPressedEscapeButton(ConsoleOut& text, std::uint8_t normal);

// The set-up commands for a ZVD compression code and an output device
// (0 the modem's speaker, 1 the telephone line), in order.
DialogueStep EchoOffStep();
DialogueStep VoiceModeStep();
DialogueStep CompressionStep(std::uint8_t compression);
DialogueStep DeviceStep(int outputDevice);
DialogueStep TransmitStep();

// Plays `zvdName` on the modem. Returns at once, without output, when the
// modem was not found; reports a file that cannot be read, a device that
// fails and a modem that stops answering in a message box. Returns 11.
std::uint16_t PlayZvdOnModem(PlaybackHost& host, SerialPort& com, const ModemResults& modem,
                             const std::string& zvdName, int outputDevice);

}  // namespace varkel::modem
