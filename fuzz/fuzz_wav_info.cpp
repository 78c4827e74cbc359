// ReadWavInfo on any bytes, the header short or the sizes absurd.
#include "core/wav.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto& dir = varkel::fuzz::Scratch();
  const varkel::WavInfo info = varkel::ReadWavInfo(dir.Put("in", data, size));
  if (info.ByteRate == 0 && info.Seconds != 0.0) std::abort();
  return 0;
}
