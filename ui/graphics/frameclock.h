// The vertical retrace of the graphics mode as a 70 Hz clock: retraces
// begin at fixed steps from the moment the mode was entered.
#pragma once

#include <chrono>

namespace varkel::graphics {

class FrameClock {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr std::chrono::nanoseconds kPeriod{1'000'000'000 / 70};

  explicit FrameClock(Clock::time_point origin = Clock::now()) : origin_(origin) {}

  // The start of the first retrace after `now`: one that is under way has
  // already started, so a wait for the start always waits.
  Clock::time_point NextRetrace(Clock::time_point now) const {
    if (now < origin_) return origin_;
    const auto elapsed = std::chrono::duration_cast<std::chrono::nanoseconds>(now - origin_);
    return origin_ + (elapsed / kPeriod + 1) * kPeriod;
  }

 private:
  Clock::time_point origin_;
};

}  // namespace varkel::graphics
