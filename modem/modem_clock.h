// The two clocks of the modem dialogue: the BIOS tick counter of the old
// response reader, and millisecond waits. Both are the program's clock, so
// that tests run the dialogue in simulated time.
#pragma once

#include <cstdint>
#include <functional>

#include "platform/ticks.h"

namespace varkel::modem {

// Ticks of 1/18.2065 s since the program started.
inline std::uint32_t ModemTicks() { return static_cast<std::uint32_t>(TickCount()); }

// A real sleep, not a busy loop.
inline void ModemDelay(int ms) { Delay(ms); }

// Called again and again, at least every kWaitSliceMs, while a dialogue
// waits, so that whoever watches keeps time (a screen's clock); empty:
// nobody watches.
using WaitHook = std::function<void()>;

inline void ModemDelay(int ms, const WaitHook& waiting) { Delay(ms, waiting); }

}  // namespace varkel::modem
