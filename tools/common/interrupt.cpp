#include "tools/common/interrupt.h"

#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <mutex>

#include "platform/output_file.h"

namespace varkel::tools {

namespace {

// Read by the handler; only atomics and fixed storage, nothing it would
// have to allocate or lock.
char restore_bytes[256];
std::atomic<std::size_t> restore_length{0};

extern "C" void EndBySignal(int sig) {
  if (const std::size_t n = restore_length.load()) {
    ssize_t ignored = write(STDOUT_FILENO, restore_bytes, n);
    (void)ignored;
  }
  RemoveWorkingFiles();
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

void SetTerminalRestore(const std::string& sequence) {
  restore_length = 0;
  const std::size_t n = std::min(sequence.size(), sizeof restore_bytes);
  std::memcpy(restore_bytes, sequence.data(), n);
  restore_length = n;
}

}  // namespace varkel::tools
