#include "app/modem/modem_clock.h"

#include <chrono>
#include <thread>

namespace varkel {
namespace {
const auto g_start = std::chrono::steady_clock::now();
}

std::uint32_t ModemTicks() {
  auto us = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - g_start);
  return static_cast<std::uint32_t>(us.count() * 182065 / 10'000'000'000LL);
}

void ModemDelay(int ms) {
  if (ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

}  // namespace varkel
