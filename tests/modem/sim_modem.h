// A simulated voice modem on the master side of a pseudo-terminal.
//
// It answers AT commands the way the model 1496 with voice class 8 does as
// far as the probe, the playback and the recording dialogues need: echo after
// a reset until ATE0, verbose result codes framed by CR LF, the ATI lines, the
// class and device lists, VCON, CONNECT, DLE-framed voice data ending in DLE
// ETX in both directions, and the events of a reception. It records what it
// receives, and misbehaves on request.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace varkel::test {

// A caller: rings, perhaps a caller's number, touch tones and other tones
// while the modem plays, and what the caller says once the modem records.
struct SimCall {
  // The first ring, this long after the previous call (or the modem's start).
  std::int64_t startMs = 6000;
  int ringIntervalMs = 6000;
  int rings = 0;             // rings before the caller gives up; 0 until answered
  std::vector<std::string> callerLines;  // between the first and the second ring
  // DLE and `codes` (one DLE each) after `after` data bytes of the call's
  // transmission number `play` (0 the first, the greeting).
  struct Tone {
    int play;
    std::size_t after;
    std::string codes;
  };
  std::vector<Tone> playTones;
  std::vector<std::uint8_t> message;  // sent during AT+VRX, as recordData is
  struct Event {
    std::size_t after;
    char code;
  };
  std::vector<Event> messageEvents;
  long messageHangUpAfter = -1;  // the line closes after this many message bytes
};

struct SimOptions {
  bool echoAtStart = false;  // power-on echo; a reset (AT&F, ATZ) always turns it on
  std::string ident = "1496";
  std::vector<std::string> ident1 = {"CB5A", "Firmware V 6.15"};
  std::string classes = "0,1,2,8";
  bool silent = false;     // never answers, never echoes
  int answerDelayMs = 0;   // before each answer
  int byteDelayMs = 0;     // between the bytes of an answer
  // A noise line ("RING", garbage) sent before the answer of every
  // noiseEvery-th command; 0 = never.
  std::string noiseLine = "RING";
  int noiseEvery = 0;
  // During voice data: XOFF after each xoffEvery data bytes, XON after
  // xoffPauseMs; a negative pause never sends XON.
  int xoffEvery = 0;
  int xoffPauseMs = 20;
  // Closes the line after this many voice data bytes; negative = never.
  long hangUpAfter = -1;
  // Commands (as sent, without CR) that never get an answer.
  std::vector<std::string> unanswered;

  // The devices AT+VLS=? lists.
  std::string devices = "0,1,2,8,16";
  // Reception (AT+VRX): the voice data sent, DLE-shielded, at the rate of
  // the compression AT+VSM chose (1200, 2400 or 3600 bytes a second) on the
  // line's clock. Events (DLE and the letter) go out after `after` data
  // bytes; one at the data's size follows the last byte.
  std::vector<std::uint8_t> recordData;
  struct Event {
    std::size_t after;
    char code;
  };
  std::vector<Event> recordEvents;
  // After the data the modem ends the reception itself with DLE ETX;
  // otherwise it sends nothing more until it is stopped.
  bool endWithEtx = false;
  // Closes the line after this many data bytes of a reception; negative = never.
  long recordHangUpAfter = -1;
  // A reception goes on whatever it is sent: the stop code, commands.
  bool ignoreStop = false;
  // The line's clock. With a test's clock (Settle is called) it is the time
  // the program has waited; otherwise real time, plus the milliseconds in
  // this file (the programs' VARKEL_TEST_CLOCK) when one is named.
  std::string clockFile;

  // The calls that come, one after another, on the line's clock.
  std::vector<SimCall> calls;
};

class SimModem {
 public:
  explicit SimModem(SimOptions options = {});
  ~SimModem();
  SimModem(const SimModem&) = delete;
  SimModem& operator=(const SimModem&) = delete;

  const std::string& SlavePath() const { return slavePath_; }
  // The slave's descriptor, kept open so that the line survives the
  // driver closing and opening it again.
  int SlaveFd() const { return slave_; }

  // Command lines received in command mode, without CR and leading noise.
  std::vector<std::string> Commands() const;
  // Voice data of every transmission, DLE DLE undone, DLE ETX removed.
  std::vector<std::uint8_t> VoiceData() const;
  // Every byte received.
  std::vector<std::uint8_t> Received() const;
  int Transmissions() const;  // voice transmissions ended by DLE ETX
  int Receptions() const;     // receptions that ended (stopped or by themselves)
  // The reads that arrived while a reception ran, whole (a byte that ends
  // it stands with what came in the same read), and their sizes (one write
  // of ours arrives as one read on a pty).
  std::vector<std::uint8_t> DuringReception() const;
  std::vector<std::size_t> ReceptionReads() const;
  // Data bytes sent in receptions so far.
  std::size_t RecordSent() const;
  int Pauses() const;         // XOFFs sent
  bool Echo() const;

  // What became of each call so far: "answered after 4 rings",
  // "missed after 3 rings", "ended" once the modem hung up after answering.
  std::vector<std::string> Calls() const;
  // Voice transmissions stopped by DLE DC4.
  int Stops() const;
  // Whether touch tones were turned on (ATS39.6=1) when the last call came.
  bool TouchTones() const;

  // Waits, at most `timeoutMs`, until everything sent to the modem has been
  // read and answered and no XON of its own is pending.
  void Settle(std::int64_t timeoutMs) const;
  // Waits until nothing has arrived for `quietMs`, at most `timeoutMs`.
  void WaitIdle(int quietMs, int timeoutMs) const;
  // Waits (bounded) until `n` commands have arrived.
  bool WaitForCommands(std::size_t n, int timeoutMs) const;
  void HangUp();

 private:
  void Run();
  void OnByte(std::uint8_t b);
  void OnCommandLine(std::string line);
  void Answer(const std::vector<std::string>& lines);
  void Send(const std::string& bytes);
  void WriteAll(const char* data, std::size_t size);
  void SendReception();
  void EndReception();
  std::int64_t LineMs() const;
  // Data bytes of the reception its time has come for.
  std::size_t DueLocked() const;

  // The calls: their rings, their answer and hang-up, their tones.
  std::int64_t CallClock() const;
  void CallTick();
  bool CallDue() const;
  void CallAnswered();
  void CallEnded();
  void CallData();
  bool CallCommand(const std::string& name, const std::string& value, std::string& result);
  void CallRegister(const std::string& setting);

  SimOptions opt_;
  int master_ = -1;
  int slave_ = -1;
  std::string slavePath_;
  std::thread thread_;
  std::atomic<bool> stop_{false};

  mutable std::mutex mu_;
  mutable std::condition_variable changed_;
  std::vector<std::string> commands_;
  std::vector<std::uint8_t> voice_;
  std::vector<std::uint8_t> received_;
  std::int64_t lastByteMs_ = 0;
  bool busy_ = false;  // between taking bytes off the line and answering them
  bool sending_ = false;      // a reception has bytes the line has not taken
  bool receptionOn_ = false;  // a reception runs
  std::size_t recordLimit_ = 0;  // the data bytes a reception can send
  int transmissions_ = 0;
  int pauses_ = 0;
  int receptions_ = 0;
  std::vector<std::uint8_t> duringReception_;
  std::vector<std::size_t> receptionReads_;
  std::size_t recordSent_ = 0;  // data bytes of the reception sent so far

  // Modem state, touched by the thread only (echo_ is read by tests).
  std::atomic<bool> echo_{false};
  std::string line_;
  int fclass_ = 0;
  bool speakerSet_ = false;
  bool voiceData_ = false;
  bool dle_ = false;
  long dataBytes_ = 0;
  long commandCount_ = 0;
  bool xoffSent_ = false;
  long lastXoffAt_ = 0;
  std::atomic<std::int64_t> xonAtMs_{-1};
  // When the last answer went out; until the line shows it to the program
  // (the kernel hands it on a moment later), it is still under way.
  std::atomic<std::int64_t> sentAtMs_{-1};
  // With a test's clock (Settle is called), a pause also lasts until the
  // program has waited through it: an XON that came before the program
  // looked would be read with the XOFF, which a loaded machine must not
  // bring about.
  mutable std::atomic<bool> settled_{false};
  mutable std::atomic<std::int64_t> pausedMs_{0};
  // The time the program has waited, with a test's clock.
  mutable std::atomic<std::int64_t> waitedMs_{0};
  const std::int64_t* clockOffset_ = nullptr;  // mapped clockFile
  std::int64_t receptionStartMs_ = 0;           // on LineMs, under mu_
  int rate_ = 2400;                             // by AT+VSM
  bool hungUp_ = false;
  bool receiving_ = false;     // a reception runs
  std::size_t nextEvent_ = 0;  // index into recordEvents
  bool dataDone_ = false;      // all data (and the events at its end) sent
  std::string pending_;        // shielded bytes the line has not taken yet
  std::size_t pendingData_ = 0;  // data bytes among them

  // The calls' state (the thread's; the due times are read by Settle).
  std::size_t call_ = 0;             // index of the call that rings or runs
  std::int64_t callFrom_ = -1;       // when the wait for that call began
  int ringsSent_ = 0;
  bool callActive_ = false;          // answered, not yet hung up
  std::atomic<std::int64_t> ringDueMs_{-1};
  std::atomic<std::int64_t> toneDueMs_{-1};
  std::vector<std::string> toneAnswer_;  // OK once the tone is over
  int plays_ = 0;                    // transmissions of this call
  std::size_t playBytes_ = 0;        // data bytes of the current one
  std::vector<bool> tonesSent_;     // of the call's playTones
  bool touchTones_ = false;
  std::vector<std::string> calls_;   // under mu_
  int stops_ = 0;                    // under mu_
};

}  // namespace varkel::test
