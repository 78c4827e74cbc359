#include "platform/ticks.h"

#include <chrono>
#include <utility>

namespace varkel {
namespace {

using Clock = std::chrono::steady_clock;

// Taken while static objects are built: the program's start.
const Clock::time_point gStart = Clock::now();

std::function<Ticks()>& Source() {
  static std::function<Ticks()> source;
  return source;
}

}  // namespace

Ticks TickCount() {
  if (auto& source = Source()) return source();
  const auto elapsed = std::chrono::duration<double>(Clock::now() - gStart).count();
  return static_cast<Ticks>(elapsed * kTicksPerSecond);
}

void SetTickSource(std::function<Ticks()> source) { Source() = std::move(source); }

Ticks MillisecondsToTicks(std::int64_t ms) {
  if (ms <= 0) return 0;
  const double ticks = static_cast<double>(ms) * kTicksPerSecond / 1000.0;
  const auto whole = static_cast<Ticks>(ticks);
  return whole < ticks ? whole + 1 : whole;
}

}  // namespace varkel
