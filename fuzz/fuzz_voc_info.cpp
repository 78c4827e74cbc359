// ReadVocInfo walks the blocks of any bytes and never past their end.
#include "core/voc.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  varkel::MemoryInput input({data, size});
  std::int64_t continued = 0;
  const varkel::VocInfo info = varkel::ReadVocInfo(input, [&](std::int32_t n) { continued += n; });
  (void)info;
  return 0;
}
