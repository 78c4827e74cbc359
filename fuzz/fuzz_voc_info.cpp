// ReadVocInfo walks the blocks of any bytes and never past the file.
#include "core/voc.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto& dir = varkel::fuzz::Scratch();
  const std::string in = dir.Put("in", data, size);
  std::int64_t continued = 0;
  const varkel::VocInfo info = varkel::ReadVocInfo(in, [&](std::int32_t n) { continued += n; });
  (void)info;
  dir.ExpectUnchanged("in", data, size);
  return 0;
}
