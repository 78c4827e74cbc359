/*
 * Turns the saver's delay index into idle ticks and a deadline, computing in 64 bits and clamping
 * to the largest Ticks.
 */
#include "app/saverdeadline.h"

#include <limits>

namespace varkel::app {

Ticks SaverIdleTicks(std::uint16_t delay) {
  if (delay == 0) return 0;
  constexpr std::int64_t kMax = std::numeric_limits<Ticks>::max();
  if (delay > 32) return static_cast<Ticks>(kMax);
  // Index 5 gives 2^4 = 16 minutes, or 17472 ticks.
  const std::int64_t ticks = (std::int64_t{1} << (delay - 1)) * kTicksPerMinute;
  return static_cast<Ticks>(ticks > kMax ? kMax : ticks);
}

Ticks NextSaverDeadline(Ticks now, std::uint16_t delay) {
  constexpr std::int64_t kMax = std::numeric_limits<Ticks>::max();
  const std::int64_t deadline = std::int64_t{now} + SaverIdleTicks(delay);
  return static_cast<Ticks>(deadline > kMax ? kMax : deadline);
}

bool SaverDue(Ticks now, Ticks deadline, std::uint16_t delay) {
  // With delay 0 the deadline equals its starting tick and would soon pass, hence the separate
  // test.
  return delay != 0 && now > deadline;
}

}  // namespace varkel::app
