/*
 * Gives the modem code the shared tick count and a sleep that returns at once for zero or negative
 * waits.
 */
#include "app/modem/modem_clock.h"

#include <chrono>
#include <thread>

#include "platform/ticks.h"

namespace varkel {

std::uint32_t ModemTicks() { return static_cast<std::uint32_t>(TickCount()); }

void ModemDelay(int ms) {
  if (ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

}  // namespace varkel
