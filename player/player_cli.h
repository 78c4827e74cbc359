// What vplay and spkplay share: open, play, report, stop cleanly.
#pragma once

#include <string>

namespace varkel {

struct PlayerRun {
  const char* program = "";  // for messages: "vplay: ..."
  std::string name;          // the file, as the user or the main program gave it
  bool quiet = false;        // no progress, no warnings, no text
  bool showText = false;    // text blocks to standard output
  int filter = 0;            // speaker filter level
};

// Plays the file and returns the exit code of the suite's table: 0 played,
// 2 the file missing or unreadable, 3 no sound file the player takes, 4 the
// device failed (the reason on stderr). Ctrl-C drops what the device still
// holds, closes it and ends the process by that signal.
int RunPlayer(const PlayerRun& run);

// True when `text` is a whole decimal number no larger than `max`.
bool ParseNumber(const std::string& text, unsigned long max, unsigned long& value);

}  // namespace varkel
