/*
 * Starts each stage's thread with all signals blocked: a new thread inherits its creator's mask,
 * so the caller's is changed, then restored.
 */
#include "tools/zvdconv/pipeline.h"

#include <pthread.h>
#include <signal.h>

namespace varkel::zvdconv {

Stage::Stage(std::function<void()> work) {
  sigset_t all, old;
  sigfillset(&all);
  pthread_sigmask(SIG_SETMASK, &all, &old);
  thread_ = std::thread(std::move(work));
  pthread_sigmask(SIG_SETMASK, &old, nullptr);
}

Stage::~Stage() { Join(); }

void Stage::Join() {
  if (thread_.joinable()) thread_.join();
}

}  // namespace varkel::zvdconv
