// The WAV source test on the header bytes as they come.
#include "core/wav.h"

#include <cstdint>
#include <span>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  varkel::TestWavSource(std::span<const std::uint8_t>(data, size));
  return 0;
}
