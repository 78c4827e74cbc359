// When the screen saver becomes due: a deadline on the tick counter, pushed
// back by every event.
#pragma once

#include <cstdint>

#include "platform/ticks.h"

namespace varkel::app {

// One minute is taken as 1092 ticks.
inline constexpr Ticks kTicksPerMinute = 1092;

// Ticks of idle time for a delay index: k means 2^(k-1) minutes; 0 (off)
// gives 0. Indices beyond the setup's range (a hand-made file) saturate
// instead of overflowing.
Ticks SaverIdleTicks(std::uint16_t delay);

// now + SaverIdleTicks(delay), saturated at the largest tick count.
Ticks NextSaverDeadline(Ticks now, std::uint16_t delay);

// The saver is due when it is on and the counter has passed the deadline.
bool SaverDue(Ticks now, Ticks deadline, std::uint16_t delay);

}  // namespace varkel::app
