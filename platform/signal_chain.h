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

}  // namespace varkel
