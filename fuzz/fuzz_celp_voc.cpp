// Celpin's VOC reader: the 26-byte header skipped, then the block walk that
// hands the 8-bit samples on. It must end, with a reason, on any bytes, and
// never hand on more samples than the file holds.
#include "celp/celp_io.h"
#include "celp/celp_voc.h"

#include <cstdlib>
#include <vector>

using namespace varkel::celp;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  // The first byte picks a small buffer now and then, so that blocks cross
  // buffer ends, and whether the sink stops the walk at once.
  const std::size_t capacity = data[0] & 1 ? 7 + data[0] : 1 << 16;
  const std::uint8_t choice = data[0];
  ++data, --size;
  MemorySource source(std::vector<std::uint8_t>(data, data + size));
  BufferedReader reader(source, capacity);
  std::uint8_t header[kVocHeaderBytes];
  const std::size_t head = reader.Take(header, sizeof header);
  std::size_t handed = 0;
  const int stop_after = choice & 2 ? 1 : -1;
  int calls = 0;
  WalkVocSamples(reader, [&](const std::uint8_t* p, std::size_t n) {
    if (n && (p == nullptr)) std::abort();
    handed += n;
    return ++calls != stop_after;
  });
  if (head + handed > size) std::abort();
  return 0;
}
