// The VOC block reader and the RIFF chunk reader over any bytes: every
// block's data lies inside the input, and the walks end.
#include <cstdlib>

#include "core/riff.h"
#include "core/voc_blocks.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace varkel;
  MemoryInput input({data, size});
  {
    ByteReader bytes(input, 64);
    std::array<std::uint8_t, kVocFileHeaderSize> head{};
    bytes.Read(head.data(), head.size());
    bytes.Seek(VocFirstBlock(head, size));
    VocBlockReader reader(bytes);
    VocBlock b;
    // Every block moves on by at least its type byte.
    for (std::size_t n = 0; reader.Next(b); ++n) {
      if (n > size) std::abort();
      if (b.dataAvailable > 0 && b.dataOffset + b.dataAvailable > size) std::abort();
      std::uint64_t got = 0;
      for (auto p = reader.Data(); !p.empty(); p = reader.Data()) {
        got += p.size();
        reader.Consume(p.size());
      }
      if (got > b.dataAvailable) std::abort();
      if (b.type == kVocTerminator) break;
    }
  }
  {
    ByteReader bytes(input, 64);
    RiffReader riff(bytes);
    if (riff.ReadWaveHead()) {
      RiffChunk c;
      for (std::size_t n = 0; riff.Next(c); ++n) {
        if (n > size || c.body + c.available > size) std::abort();
        std::uint8_t body[40];
        WaveFormat w;
        if (c.Is("fmt ")) ParseWaveFormat({body, riff.ReadBody(body, sizeof body)}, w);
      }
    }
  }
  return 0;
}
