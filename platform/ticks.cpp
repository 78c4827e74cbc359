#include "platform/ticks.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <thread>
#include <utility>

namespace varkel {
namespace {

using Clock = std::chrono::steady_clock;

// Taken while static objects are built: the program's start.
const Clock::time_point gStart = Clock::now();

// While a test's clock file may move time on, a wait looks at the clock this
// often, so that an advance ends it soon.
constexpr std::int64_t kClockFileSliceMs = 10;

// A local static is built on first use, so other static objects may call this during their own
// construction.
std::function<Ticks()>& TickSource() {
  static std::function<Ticks()> source;
  return source;
}

std::atomic<ClockSource*> gSource{nullptr};

// The offset a test writes into the file named by VARKEL_TEST_CLOCK; null
// without one. Mapped once, read on every look at the clock.
const std::int64_t* ClockFile() {
  static const std::int64_t* const offset = []() -> const std::int64_t* {
    const char* path = std::getenv("VARKEL_TEST_CLOCK");
    if (path == nullptr || *path == '\0') return nullptr;
    const int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return nullptr;
    void* map = mmap(nullptr, sizeof(std::int64_t), PROT_READ, MAP_SHARED, fd, 0);
    // The mapping stays valid after the descriptor is closed.
    close(fd);
    if (map == MAP_FAILED) return nullptr;
    return static_cast<const std::int64_t*>(map);
  }();
  return offset;
}

std::int64_t MonotonicMilliseconds() {
  const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - gStart);
  std::int64_t ms = elapsed.count();
  if (const std::int64_t* file = ClockFile()) {
    // Never backwards, whatever the file says.
    static std::atomic<std::int64_t> highest{0};
    const std::int64_t offset = std::max<std::int64_t>(0, __atomic_load_n(file, __ATOMIC_RELAXED));
    std::int64_t seen = highest.load();
    // Raises highest to offset unless another thread has stored more; a failed exchange reloads
    // seen. If the file said 800 and now says 500, 800 is still added.
    while (offset > seen && !highest.compare_exchange_weak(seen, offset)) {
    }
    ms += std::max(offset, seen);
  }
  return ms;
}

int PollOnce(int fd, std::int64_t ms) {
  pollfd p{fd, POLLIN, 0};
  // poll takes a negative timeout as endless, so it is raised to 0; the upper bound keeps the
  // value within an int.
  return poll(&p, 1, static_cast<int>(std::clamp<std::int64_t>(ms, 0, 1 << 30)));
}

}  // namespace

std::int64_t ClockMilliseconds() {
  if (ClockSource* source = gSource.load()) return source->Milliseconds();
  return MonotonicMilliseconds();
}

Ticks TickCount() {
  if (auto& source = TickSource()) return source();
  return static_cast<Ticks>(static_cast<double>(ClockMilliseconds()) * kTicksPerSecond / 1000.0);
}

void Delay(std::int64_t ms) {
  if (ms <= 0) return;
  if (ClockSource* source = gSource.load()) {
    source->Sleep(ms);
    return;
  }
  if (ClockFile() == nullptr) {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    return;
  }
  const std::int64_t end = MonotonicMilliseconds() + ms;
  // Without an advance, 25 ms is slept as 10, 10 and 5. When the offset grows, left shrinks by as
  // much and the loop ends early.
  for (std::int64_t left = ms; left > 0; left = end - MonotonicMilliseconds()) {
    std::this_thread::sleep_for(std::chrono::milliseconds(std::min(left, kClockFileSliceMs)));
  }
}

void Delay(std::int64_t ms, const std::function<void()>& waiting) {
  if (!waiting) return Delay(ms);
  for (std::int64_t left = ms; left > 0; left -= kWaitSliceMs) {
    Delay(std::min<std::int64_t>(left, kWaitSliceMs));
    waiting();
  }
}

int WaitReadable(int fd, std::int64_t ms) {
  if (ClockSource* source = gSource.load()) {
    const int ready = PollOnce(fd, 0);
    if (ready != 0 || ms <= 0) return ready;
    source->Sleep(ms);
    return PollOnce(fd, 0);
  }
  if (ClockFile() == nullptr) {
    for (;;) {
      const int ready = PollOnce(fd, ms);
      if (ready >= 0 || errno != EINTR) return ready;
    }
  }
  // As Delay: in slices, so that a test's advance of the clock ends it.
  const std::int64_t end = MonotonicMilliseconds() + ms;
  for (;;) {
    const std::int64_t left = end - MonotonicMilliseconds();
    const int ready = PollOnce(fd, std::clamp<std::int64_t>(left, 0, kClockFileSliceMs));
    if (ready > 0 || (ready < 0 && errno != EINTR)) return ready;
    if (left <= 0) return 0;
  }
}

// Only the pointer is kept, so the source must live until it is replaced. Null brings the steady
// clock back.
void SetClockSource(ClockSource* source) { gSource.store(source); }

void SetTickSource(std::function<Ticks()> source) { TickSource() = std::move(source); }

Ticks MillisecondsToTicks(std::int64_t ms) {
  if (ms <= 0) return 0;
  const double ticks = static_cast<double>(ms) * kTicksPerSecond / 1000.0;
  const auto whole = static_cast<Ticks>(ticks);
  // Rounds up so that a wait is not cut short: 1.2 ticks become 2, exactly 2 stay 2, and a
  // positive time gives at least one.
  return whole < ticks ? whole + 1 : whole;
}

}  // namespace varkel
