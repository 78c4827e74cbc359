// The bounded exchange of the modem dialogues: a command sent until its
// awaited answer comes, or until the modem has had long enough.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "modem/modem_clock.h"
#include "platform/serial.h"

namespace varkel::modem {

// One command of a voice set-up: sent until the awaited answer comes.
struct DialogueStep {
  std::string command;
  std::string awaited;
  int waitMs;          // after sending, and again while nothing has come
  bool firstThirty;    // compare the line's first 30 characters, else all of it
};

// Answers are awaited this long per command before the dialogue gives up.
constexpr int kAnswerBoundMs = 5000;

enum class AnswerOutcome { kAnswered, kNoAnswer, kDeviceFailed };

// Sends the step's command, and again after every other answer, until the
// awaited one comes or kAnswerBoundMs have passed on the program's clock. The
// answer received is left in `answer`. `waiting` is called while it waits.
AnswerOutcome AwaitAnswer(SerialPort& com, const DialogueStep& step, std::string& answer,
                          const WaitHook& waiting = {});

// The next whole line from the modem, without its line end; leading control
// characters are skipped. Unlike ReadResponse it waits for the line's end,
// up to `deadline`: nullopt when it did not come. For
// answers that data follows at once (CONNECT), and for lists.
std::optional<std::string> ReadWholeLine(SerialPort& com, std::int64_t deadline,
                                         const WaitHook& waiting = {});

// The program's clock `ms` from now, and whether such a deadline has passed.
std::int64_t DeadlineIn(int ms);
bool Passed(std::int64_t deadline);

// The end of every voice dialogue: hang up with the speaker off, back to
// data mode, the factory profile. The answers are not read.
void LeaveVoiceMode(SerialPort& com, const WaitHook& waiting = {});

// The command as a message names it: without the blanks it ends in.
std::string CommandName(std::string command);

}  // namespace varkel::modem
