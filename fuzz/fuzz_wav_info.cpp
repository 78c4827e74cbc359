// ReadWavInfo on any bytes, the header short or the sizes absurd.
#include <cstdlib>

#include "core/wav.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  varkel::MemoryInput input({data, size});
  const varkel::WavInfo info = varkel::ReadWavInfo(input);
  if (info.ByteRate == 0 && info.Seconds != 0.0) std::abort();
  return 0;
}
