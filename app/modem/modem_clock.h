// The two clocks of the modem dialogue: the BIOS tick counter of the old
// response reader, and millisecond waits.
#pragma once

#include <cstdint>

namespace varkel {

// Ticks of 1/18.2065 s on a monotonic clock since the program started.
std::uint32_t ModemTicks();

// A real sleep, not a busy loop.
void ModemDelay(int ms);

}  // namespace varkel
