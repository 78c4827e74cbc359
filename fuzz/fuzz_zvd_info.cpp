// ReadZvdInfo on any bytes. A file shorter than its header reports a
// negative size, as the old lister did; its playing time stays 0.
#include "core/zvd_info.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto& dir = varkel::fuzz::Scratch();
  const varkel::ZvdInfo info = varkel::ReadZvdInfo(dir.Put("in", data, size));
  if (info.DataBytes <= 0 && info.Seconds != 0) std::abort();
  return 0;
}
