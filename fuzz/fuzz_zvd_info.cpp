// ReadZvdInfo on any bytes. Input shorter than its header reports a
// negative size, as the old lister did; its playing time stays 0.
#include <cstdlib>

#include "core/zvd_info.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  varkel::MemoryInput input({data, size});
  const varkel::ZvdInfo info = varkel::ReadZvdInfo(input);
  if (info.DataBytes <= 0 && info.Seconds != 0) std::abort();
  return 0;
}
