// Voice data and ZVD files for the modem tests.
#pragma once

#include <cstdint>
#include <random>
#include <vector>

namespace varkel::test {

using Bytes = std::vector<std::uint8_t>;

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

// A ZVD file: the header of the compression, then the data.
inline Bytes Zvd(std::uint8_t compression, const Bytes& data) {
  Bytes f = {'Z', 'y', 'X', 'E', 'L', 2, 0, 0, 0, 0, compression, 0, 0, 0, 0, 0};
  f.insert(f.end(), data.begin(), data.end());
  return f;
}

}  // namespace varkel::test
