// The program's clock: milliseconds and the BIOS tick counter of the old
// programs (ticks of 1/18.2065 s), and the waits measured on it.
//
// Counted from program start on the monotonic clock, so it never wraps at
// midnight and never jumps with the wall clock. Waits are real sleeps.
//
// Tests drive the same code in simulated time: a unit test installs a
// ClockSource; a test that runs a whole program names a clock file in
// VARKEL_TEST_CLOCK, whose first eight bytes (a little-endian count of
// milliseconds) the program adds to its monotonic clock, so that the test
// can move the program's time forward past a banner or an idle deadline.
// Without the variable, or with a file that cannot be read, the clock is the
// plain monotonic one.
#pragma once

#include <cstdint>
#include <functional>

namespace varkel {

using Ticks = std::int32_t;

inline constexpr double kTicksPerSecond = 18.2065;

// Milliseconds since the program started.
std::int64_t ClockMilliseconds();

// Ticks since the program started (or what an installed tick source says).
Ticks TickCount();

// Waits `ms` milliseconds on the program's clock; nothing for ms <= 0.
void Delay(std::int64_t ms);

// Delay in slices of at most kWaitSliceMs, `waiting` called after each (an
// empty one: a plain Delay), so that whoever watches a wait keeps time.
inline constexpr int kWaitSliceMs = 100;
void Delay(std::int64_t ms, const std::function<void()>& waiting);

// Waits up to `ms` milliseconds on the program's clock for `fd` to become
// readable. Returns what poll() returns: > 0 readable (or hung up), 0 when
// the time ran out, -1 with errno on error.
int WaitReadable(int fd, std::int64_t ms);

// A clock that stands in for the monotonic one, for tests.
class ClockSource {
 public:
  virtual ~ClockSource() = default;
  virtual std::int64_t Milliseconds() = 0;
  // Lets `ms` milliseconds pass.
  virtual void Sleep(std::int64_t ms) = 0;
};

// Installs a clock (null: the monotonic one again). It must outlive its
// installation.
void SetClockSource(ClockSource* source);

// Installs a replacement for TickCount alone, e.g. a hand-driven counter in
// tests; an empty function gives TickCount back to the clock.
void SetTickSource(std::function<Ticks()> source);

// Milliseconds to whole ticks, rounded up so that a wait is never shorter.
Ticks MillisecondsToTicks(std::int64_t ms);

}  // namespace varkel
