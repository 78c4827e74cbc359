// The BIOS tick counter of the old programs: ticks of 1/18.2065 s.
//
// Counted from program start on the monotonic clock, so it never wraps at
// midnight and never jumps with the wall clock. Tests replace the source.
#pragma once

#include <cstdint>
#include <functional>

namespace varkel {

using Ticks = std::int32_t;

inline constexpr double kTicksPerSecond = 18.2065;

// Ticks since the program started (or what the installed source says).
Ticks TickCount();

// Installs a replacement source for TickCount, e.g. a hand-driven counter in
// tests; an empty function restores the monotonic clock.
void SetTickSource(std::function<Ticks()> source);

// Milliseconds to whole ticks, rounded up so that a wait is never shorter.
Ticks MillisecondsToTicks(std::int64_t ms);

}  // namespace varkel
