// The answering machine: waits for the rings, answers, plays the greeting,
// beeps, records the caller's message into its own ZVD file, indexes it and
// hangs up; with a remote code, plays the unheard messages to their owner
// over the line. It rests on the modem dialogues (modem.h, dialogue.h), the
// recording unit and the message index; who watches (a log on standard
// error, a window) is behind AnswerHost.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "modem/message_index.h"
#include "platform/process.h"
#include "platform/serial.h"

namespace varkel::modem {

struct AnswerSettings {
  int rings = 4;
  bool tollSaver = false;        // 2 rings with unheard messages, 5 without
  std::string folder = ".";      // the messages, their index, the greeting
  std::string greeting;          // empty: GREETING.ZVD in the folder
  std::uint8_t compression = 1;  // of the messages: 0 CELP, 1 2-bit, 2 3-bit ADPCM
  int maxSeconds = 120;
  int minSeconds = 2;            // shorter messages are not kept
  std::string remoteCode;        // 4 to 16 digits; empty: no remote access
  std::string onMessage;         // run through /bin/sh -c after each kept message
  int silenceSensitivity = 15;   // AT+VSD
  int silenceTime = 70;
};

// What the call is doing, for a window.
enum class CallState { kWaiting, kRinging, kGreeting, kRecording, kRemote, kHangingUp };

struct CallView {
  CallState state = CallState::kWaiting;
  int rings = 0;
  std::string caller;      // shown as it came, made printable
  std::string seconds;     // recorded so far ("12.5")
  std::string lastKept;    // the last message kept, by its file name
};

class AnswerHost {
 public:
  virtual ~AnswerHost() = default;
  // True once the owner wants waiting or the call to end (a message
  // being recorded is kept).
  virtual bool StopWanted() = 0;
  // One event, in words, without a line end.
  virtual void Log(const std::string& line) = 0;
  virtual void Show(const CallView&) {}
  // How long the waiting sleeps before it asks StopWanted again; a window
  // that watches its keys wants it short.
  virtual int WakeMs() const { return 1000; }
};

enum class CallOutcome {
  kMessage,    // a message was kept
  kNoMessage,  // answered (or missed), nothing kept
  kStopped,    // the owner stopped the waiting
  kModemLost,  // the modem stopped answering or its line failed
};

// The rings a call is answered after.
int RingsToAnswer(const AnswerSettings& settings, const MessageIndex& index);

// "MSG-20261231-183002.ZVD" for a local time; `taken` the number of earlier
// files of that second (0: none, then "-2", "-3", ...).
std::string MessageFileName(std::int64_t unixSeconds, int taken);

// The answer's local time in ISO 8601 with the offset: "2026-12-31T18:30:02+01:00".
std::string IsoLocalTime(std::int64_t unixSeconds);

class AnsweringMachine {
 public:
  AnsweringMachine(SerialPort& com, AnswerSettings settings, AnswerHost& host);
  ~AnsweringMachine();  // waits for the hooks still running
  AnsweringMachine(const AnsweringMachine&) = delete;
  AnsweringMachine& operator=(const AnsweringMachine&) = delete;

  // The voice set-up for waiting: echo off, voice mode, touch tones,
  // silence detection. False with `failed` naming the command that got no
  // answer.
  bool Prepare(std::string& failed);
  // Prepares the modem, waits for the next call and takes it. A missed
  // call (rings that stop) is logged and the waiting goes on.
  CallOutcome NextCall();
  // Logs the hooks that have ended.
  void ReapHooks();

  const MessageIndex& Index() const { return index_; }

 private:
  struct Hook {
    std::string file;
    ChildProcess child;
  };
  enum class PlayEnd { kDone, kStopped, kCallerGone, kMachine, kFailed, kUnreadable };

  CallOutcome TakeCall();
  PlayEnd Play(const std::string& path, const std::function<bool(char)>& onKey);
  // Reads what the modem sent while it plays: keys, tones, flow control.
  void TakeIncoming(const std::function<bool(char)>& onKey);
  bool AwaitVcon();
  bool Tone(int tenths);
  bool WaitForKey(int ms, char& key);
  void RemoteAccess();
  CallOutcome Record(std::int64_t answeredAt);
  void HangUp();
  void RunHook(const std::string& path, const MessageEntry& entry);
  void ShowState(CallState state);
  std::string CallerForLog() const;

  SerialPort& com_;
  AnswerSettings settings_;
  AnswerHost& host_;
  MessageIndex index_;
  CallView view_;
  std::string number_, name_;  // the caller's lines
  std::vector<Hook> hooks_;
  // While the modem plays: what its bytes said.
  bool dle_ = false;
  bool paused_ = false;
  bool stopPlay_ = false;
  char tone_ = 0;  // 'b', 'd' the caller is gone; 'c', 'e' a machine calls
};

}  // namespace varkel::modem
