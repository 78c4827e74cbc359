// Voice data for the modem tests.
#pragma once

#include <cstdint>
#include <random>

#include "tests/lib/voice_headers.h"

namespace varkel::test {

// Voice data with every byte value, DLE and ETX among them, DLE first and last.
inline Bytes Data(std::size_t n, unsigned seed = 1) {
  std::mt19937 gen(seed);
  Bytes d(n);
  for (auto& b : d) b = static_cast<std::uint8_t>(gen());
  if (n > 4) {
    d[0] = d[n - 1] = 0x10;
    d[1] = 0x03;
  }
  return d;
}

}  // namespace varkel::test
