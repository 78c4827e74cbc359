/*
 * Replaces signal handlers and keeps the old ones in tables indexed by signal number. A handler
 * set by Install finishes by calling HandOn, which looks up its predecessor there; HeldSignals
 * instead notes a signal in g_caught until Deliver raises it again.
 */
#include "platform/signal_chain.h"

#include <atomic>

namespace varkel {
namespace {

std::atomic<int> g_caught{0};

extern "C" void MarkCaught(int sig) {
  int none = 0;
  // Succeeds only while g_caught is 0, so SIGINT (2) followed by SIGTERM (15) leaves 2.
  g_caught.compare_exchange_strong(none, sig);
}

}  // namespace

void SignalChain::Install(std::initializer_list<int> signals, SignalHandler handler,
                          std::initializer_list<int> mask) {
  for (int sig : signals) {
    struct sigaction prev {};
    if (sig <= 0 || sig >= NSIG || sigaction(sig, nullptr, &prev) != 0) continue;
    if (!(prev.sa_flags & SA_SIGINFO) && prev.sa_handler == SIG_IGN) continue;
    // Stored before our handler goes live, since a signal may arrive at once and HandOn reads this
    // entry.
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
  // The signal is blocked while its handler runs, so the raise stays pending and takes the default
  // action once the handler returns.
  signal(sig, SIG_DFL);
  raise(sig);
}

HeldSignals::HeldSignals(std::initializer_list<int> signals) {
  g_caught = 0;
  for (int sig : signals) {
    struct sigaction prev {};
    if (sig <= 0 || sig >= NSIG || sigaction(sig, nullptr, &prev) != 0) continue;
    if (!(prev.sa_flags & SA_SIGINFO) && prev.sa_handler == SIG_IGN) continue;
    struct sigaction ours {};
    ours.sa_handler = MarkCaught;
    ours.sa_flags = SA_RESTART;
    sigemptyset(&ours.sa_mask);
    if (sigaction(sig, &ours, nullptr) != 0) continue;
    previous_[sig] = prev;
    held_[sig] = true;
  }
}

HeldSignals::~HeldSignals() { Release(); }

int HeldSignals::Caught() const { return g_caught.load(); }

void HeldSignals::Release() {
  for (int sig = 1; sig < NSIG; ++sig) {
    if (!held_[sig]) continue;
    sigaction(sig, &previous_[sig], nullptr);
    // Makes a second Release, as from the destructor after Deliver, do nothing.
    held_[sig] = false;
  }
}

void HeldSignals::Deliver() {
  const int sig = g_caught.exchange(0);
  // Must precede the raise, or MarkCaught would merely record the signal again.
  Release();
  if (sig != 0) raise(sig);
}

}  // namespace varkel
