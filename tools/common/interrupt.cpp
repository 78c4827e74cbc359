#include "tools/common/interrupt.h"

#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <mutex>

namespace varkel::tools {

namespace {

// Read by the handler; only atomics and fixed storage, nothing it would
// have to allocate or lock.
constexpr int kSlots = 512;
std::atomic<char*> partial_outputs[kSlots];

extern "C" void EndBySignal(int sig) {
  for (auto& slot : partial_outputs)
    if (char* p = slot.load()) unlink(p);
  // Ends with the signal, so that the shell sees why.
  signal(sig, SIG_DFL);
  raise(sig);
}

}  // namespace

void InstallInterruptCleanup() {
  static std::once_flag once;
  std::call_once(once, [] {
    struct sigaction sa {};
    sa.sa_handler = EndBySignal;
    sigemptyset(&sa.sa_mask);
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
      // A signal ignored at start (nohup, a background job) stays ignored.
      struct sigaction old {};
      if (sigaction(sig, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) continue;
      sigaction(sig, &sa, nullptr);
    }
  });
}

PartialOutput::PartialOutput(const std::string& path) {
  if (path.empty()) return;
  path_ = strdup(path.c_str());
  for (int i = 0; i < kSlots; ++i) {
    char* expected = nullptr;
    if (partial_outputs[i].compare_exchange_strong(expected, path_)) {
      slot_ = i;
      return;
    }
  }
}

PartialOutput::~PartialOutput() {
  if (slot_ >= 0) partial_outputs[slot_].store(nullptr);
  std::free(path_);
}

}  // namespace varkel::tools
