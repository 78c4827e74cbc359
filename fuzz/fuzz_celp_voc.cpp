// Celpin's VOC reader: the header, then the core's sample walk by the
// encoder's rules. It must end, with a reason, on any bytes, and never hand
// on more samples than the file's blocks hold (a silence block of 7 bytes
// stands for up to 65535).
#include <cstdlib>
#include <vector>

#include "core/voc_blocks.h"
#include "core/voc_samples.h"

using namespace varkel;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  // The first byte picks a small buffer now and then, so that blocks cross
  // buffer ends, and whether the sink stops the walk at once.
  const std::size_t capacity = data[0] & 1 ? 7 + data[0] : 1 << 16;
  const std::uint8_t choice = data[0];
  ++data, --size;
  MemoryInput source({data, size});
  ByteReader reader(source, capacity);
  std::uint8_t header[kVocFileHeaderSize];
  const std::size_t head = reader.Read(header, sizeof header);
  reader.Seek(VocFirstBlock({header, head}, size));
  std::uint64_t handed = 0;
  const int stop_after = choice & 2 ? 1 : -1;
  int calls = 0;
  ReadVocSamples(reader, {.stopAtUnknown = true}, [&](const std::uint8_t* p, std::size_t n) {
    if (n && (p == nullptr)) std::abort();
    handed += n;
    return ++calls != stop_after;
  });
  if (handed > size + (size / 7 + 1) * 65535) std::abort();
  return 0;
}
