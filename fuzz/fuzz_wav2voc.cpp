// wav2voc's reader: the RIFF chunk walk that finds the format and the data,
// then the VOC writer over what the walk found. Sizes that promise more than
// the input holds must end at the real end.
#include "core/byte_io.h"
#include "wavmaker/wav_to_voc.h"

#include <cstdlib>
#include <span>
#include <string>

using namespace varkel::wave;

namespace {

class Discard final : public varkel::ByteOutput {
 public:
  bool Write(const std::uint8_t*, std::size_t, std::error_code&) override { return true; }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  varkel::MemoryInput input(std::span<const std::uint8_t>(data, size));
  varkel::ByteReader in(input, 512);
  WavLayout layout;
  std::string why;
  if (!ParseWav(in, layout, why)) {
    if (why.empty()) std::abort();  // a refusal says why
    return 0;
  }
  if (layout.dataOffset > size || layout.dataBytes > size - layout.dataOffset) std::abort();
  Discard sink;
  varkel::ByteWriter out(sink, varkel::Writes::kInline, 4096);
  out.SetLimit(std::uint64_t{64} << 20);
  WriteVoc(in, out, layout);
  out.Flush();
  return 0;
}
