// Celpout's way through a file: the 16-byte header skipped, every whole
// 24-byte frame decoded, the samples written as VOC blocks. Frames of any
// bits must decode to samples, and the output size follows from the frames.
#include "celp/celp_decoder.h"
#include "celp/celp_io.h"
#include "celp/celp_voc.h"

#include <cstdlib>
#include <vector>

using namespace varkel::celp;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  MemorySource source(std::vector<std::uint8_t>(data, data + size));
  BufferedReader reader(source, 4096);
  std::uint8_t header[kZvdHeaderBytes];
  reader.Take(header, sizeof header);

  MemorySink sink;
  BufferedWriter writer(sink, 4096);
  writer.Put(varkel::kVocFileHeader.data(), varkel::kVocFileHeader.size());
  VocBlockWriter blocks(writer);
  CelpDecoder decoder;
  celpcode frame;
  DecodedFrame samples;
  std::size_t frames = 0;
  while (reader.Take(frame.data(), frame.size()) == frame.size()) {
    decoder.Decode(frame, samples);
    blocks.Put(samples.data(), samples.size());
    ++frames;
  }
  blocks.Finish();
  if (!writer.Flush()) std::abort();
  if (frames != (size > kZvdHeaderBytes ? (size - kZvdHeaderBytes) / frame.size() : 0)) std::abort();
  if (blocks.Samples() != frames * samples.size()) std::abort();
  return 0;
}
