/*
 * Installs signal handlers while remembering the ones they replace, so that HandOn can later pass
 * a signal to the earlier handler or to the default action.
 */
#include "platform/signal_chain.h"

namespace varkel {

void SignalChain::Install(std::initializer_list<int> signals, SignalHandler handler,
                          std::initializer_list<int> mask) {
  for (int sig : signals) {
    struct sigaction prev {};
    if (sig <= 0 || sig >= NSIG || sigaction(sig, nullptr, &prev) != 0) continue;
    if (!(prev.sa_flags & SA_SIGINFO) && prev.sa_handler == SIG_IGN) continue;
    // Stored before the new handler goes in, since a signal may arrive right after and HandOn
    // reads this entry.
    previous_[sig] = prev;
    struct sigaction ours {};
    ours.sa_sigaction = handler;
    ours.sa_flags = SA_SIGINFO | SA_RESTART;
    sigemptyset(&ours.sa_mask);
    for (int other : mask) sigaddset(&ours.sa_mask, other);
    sigaction(sig, &ours, nullptr);
  }
}

void SignalChain::HandOn(int sig, siginfo_t* info, void* context) const {
  const struct sigaction& prev = previous_[sig];
  if (prev.sa_flags & SA_SIGINFO) {
    if (prev.sa_sigaction != nullptr) {
      prev.sa_sigaction(sig, info, context);
      return;
    }
  } else if (prev.sa_handler != SIG_DFL && prev.sa_handler != SIG_IGN) {
    prev.sa_handler(sig);
    return;
  }
  // The signal is blocked while its handler runs, so the raised one takes effect when the handler
  // returns.
  signal(sig, SIG_DFL);
  raise(sig);
}

}  // namespace varkel
