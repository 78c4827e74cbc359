// Celpout's way through a file: the 16-byte header skipped, every whole
// 24-byte frame decoded, the samples written as VOC blocks. Frames of any
// bits must decode to samples, and the output size follows from the frames.
#include "celp/celp_decoder.h"
#include "core/byte_io.h"
#include "celp/celp_voc.h"

#include <cstdlib>
#include <vector>

using namespace varkel::celp;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  varkel::MemoryInput source({data, size});
  varkel::ByteReader reader(source, 4096);
  std::uint8_t header[kZvdHeaderBytes];
  reader.Read(header, sizeof header);

  varkel::MemoryOutput sink;
  varkel::ByteWriter writer(sink, varkel::Writes::kInline, 4096);
  writer.Put(varkel::kVocFileHeader.data(), varkel::kVocFileHeader.size());
  varkel::VocWriter blocks(writer, kVocLayout);
  blocks.BeginPadded(kVocFill);
  CelpDecoder decoder;
  celpcode frame;
  DecodedFrame samples;
  std::size_t frames = 0;
  while (reader.Read(frame.data(), frame.size()) == frame.size()) {
    decoder.Decode(frame, samples);
    blocks.Put(samples);
    ++frames;
  }
  blocks.Finish();
  if (!writer.Flush()) std::abort();
  if (frames != (size > kZvdHeaderBytes ? (size - kZvdHeaderBytes) / frame.size() : 0)) std::abort();
  // Whole blocks of 28800 samples: the first with its time constant and pack.
  const std::size_t blocks_written = (frames * samples.size() + kVocBlockSamples - 1) / kVocBlockSamples;
  const std::size_t expected = varkel::kVocFileHeader.size() + 1 +
                               (blocks_written == 0 ? 0 : 2 + blocks_written * (4 + kVocBlockSamples));
  if (sink.Bytes().size() != expected) std::abort();
  return 0;
}
