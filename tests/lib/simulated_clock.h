// The program's clock in simulated time: it moves only when the code under
// test waits, and by exactly the wait. Before a wait ends, `settle` may give
// a peer on a real line (a simulated modem) up to that much real time to
// answer what it has been sent, so that a wait for an answer sees it as it
// would in real time, and a wait for what never comes costs none.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <utility>

#include "platform/ticks.h"

namespace varkel::test {

class SimulatedClock : public ClockSource {
 public:
  explicit SimulatedClock(std::function<void(std::int64_t ms)> settle = {}) : settle_(std::move(settle)) {
    SetClockSource(this);
  }
  ~SimulatedClock() override { SetClockSource(nullptr); }
  SimulatedClock(const SimulatedClock&) = delete;
  SimulatedClock& operator=(const SimulatedClock&) = delete;

  std::int64_t Milliseconds() override { return now_; }
  void Sleep(std::int64_t ms) override {
    if (settle_) settle_(ms);
    now_ += ms;
  }
  void Advance(std::int64_t ms) { now_ += ms; }

 private:
  std::function<void(std::int64_t)> settle_;
  std::atomic<std::int64_t> now_{0};
};

}  // namespace varkel::test
