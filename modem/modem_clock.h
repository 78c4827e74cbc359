// The two clocks of the modem dialogue: the BIOS tick counter of the old
// response reader, and millisecond waits. Both are the program's clock, so
// that tests run the dialogue in simulated time.
#pragma once

#include <cstdint>

#include "platform/ticks.h"

namespace varkel::modem {

// Ticks of 1/18.2065 s since the program started.
inline std::uint32_t ModemTicks() { return static_cast<std::uint32_t>(TickCount()); }

// A real sleep, not a busy loop.
inline void ModemDelay(int ms) { Delay(ms); }

}  // namespace varkel::modem
