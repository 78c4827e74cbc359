/*
 * Exchanges commands and answers with the modem under a time limit. AwaitAnswer sets one deadline
 * for a whole step and ends on the awaited answer, on a failed port or when that deadline has
 * passed. ReadWholeLine takes its deadline from the caller, so several reads can share one. While
 * they wait, both let the caller's hook run.
 */
#include "modem/dialogue.h"

#include <cstdint>

#include "modem/modem.h"
#include "modem/modem_clock.h"
#include "platform/ticks.h"

namespace varkel::modem {

namespace {

constexpr std::size_t kMaxLine = 255;
// After a line's CR the modem's LF is awaited this long.
constexpr int kLineFeedMs = 50;

}  // namespace

std::int64_t DeadlineIn(int ms) { return ClockMilliseconds() + ms; }

// A deadline equal to the present moment has passed, so DeadlineIn(0) is over at once.
bool Passed(std::int64_t deadline) { return ClockMilliseconds() >= deadline; }

AnswerOutcome AwaitAnswer(SerialPort& com, const DialogueStep& step, std::string& answer,
                          const WaitHook& waiting) {
  // Set once, outside the loop: sending the command again does not extend the time.
  const std::int64_t deadline = DeadlineIn(kAnswerBoundMs);
  auto over = [&] { return Passed(deadline); };
  auto failed = [&] { return com.Failed() ? AnswerOutcome::kDeviceFailed : AnswerOutcome::kNoAnswer; };
  for (;;) {
    if (!SendCommand(com, step.command)) return failed();
    ModemDelay(step.waitMs, waiting);
    // Silence does not cause a resend; only an answer other than the awaited one leads back to
    // SendCommand.
    while (!com.ByteAvailable()) {
      if (com.Failed() || over()) return failed();
      ModemDelay(step.waitMs, waiting);
    }
    // Overwritten each round, so after a timeout the caller finds the last unwanted answer here,
    // already cut if the step asks for that.
    answer = ReadResponse(com);
    if (step.firstThirty) answer = answer.substr(0, 30);
    if (answer == step.awaited) return AnswerOutcome::kAnswered;
    if (com.Failed() || over()) return failed();
  }
}

std::optional<std::string> ReadWholeLine(SerialPort& com, std::int64_t deadline,
                                         const WaitHook& waiting) {
  std::string line;
  bool started = false;
  for (;;) {
    if (!com.ByteAvailable()) {
      if (com.Failed() || Passed(deadline)) return std::nullopt;
      com.WaitForByte(20);
      if (waiting) waiting();
      continue;
    }
    const std::uint8_t c = com.ReadByte();
    if (c == 13 && started) break;
    // Also swallows a CR or LF left over from the previous line, since a CR ends the line only
    // once a printable character has come.
    if (c < 32) continue;
    started = true;
    // Characters past the limit are dropped but still read up to the CR, or the rest would pass
    // for the next line.
    if (line.size() < kMaxLine) line += static_cast<char>(c);
  }
  if (com.WaitForByte(kLineFeedMs)) {
    if (com.ReadByte() != 10) com.UnreadByte();  // it belongs to what follows
  }
  return line;
}

void LeaveVoiceMode(SerialPort& com, const WaitHook& waiting) {
  ModemDelay(500, waiting);
  com.ClearReceive();
  SendCommand(com, "ATH+VSL=0");
  ModemDelay(500, waiting);
  com.ClearReceive();
  SendCommand(com, "AT+FCLASS=0");
  ModemDelay(500, waiting);
  SendCommand(com, "AT&F");
  com.ClearReceive();
}

std::string CommandName(std::string command) {
  // With nothing but blanks, find_last_not_of gives npos, and npos + 1 wraps to 0, so the whole
  // string is erased.
  command.erase(command.find_last_not_of(' ') + 1);
  return command;
}

}  // namespace varkel::modem
