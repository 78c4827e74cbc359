// Handlers that do their part when a signal ends the program and then hand
// the signal on: to the handler that was in place before theirs, or to the
// default action, so that the program ends by the signal as it would have.
#pragma once

#include <csignal>
#include <initializer_list>

namespace varkel {

using SignalHandler = void (*)(int, siginfo_t*, void*);

// One per handler, in static storage: the handlers it found.
class SignalChain {
 public:
  // Puts `handler` in place for each of `signals` that the program does not
  // ignore (nohup, a background job), keeping the handler found there.
  // `mask` is blocked while the handler runs.
  void Install(std::initializer_list<int> signals, SignalHandler handler,
               std::initializer_list<int> mask = {});

  // From within the handler: runs the handler found before, or ends the
  // program by the signal. Async-signal-safe.
  void HandOn(int sig, siginfo_t* info, void* context) const;

 private:
  struct sigaction previous_[NSIG] = {};
};

// While one lives, the signals given only mark that they came: for work
// that must end its own way before the program ends (a recording stops the
// modem and keeps what came). Signals the program ignores stay ignored. One
// at a time.
class HeldSignals {
 public:
  explicit HeldSignals(std::initializer_list<int> signals);
  ~HeldSignals();  // the handlers found are back
  HeldSignals(const HeldSignals&) = delete;
  HeldSignals& operator=(const HeldSignals&) = delete;

  // The first of them that came, 0 for none. Async-signal-safe.
  int Caught() const;
  // Puts the handlers found back and hands them the signal that came, which
  // ends the program unless one of them keeps it going.
  void Deliver();

 private:
  void Release();

  struct sigaction previous_[NSIG] = {};
  bool held_[NSIG] = {};
};

}  // namespace varkel
