// Wavmaker's block walker under every combination of its switches (the first
// input byte: channels, rate, silence and loop expansion), the rest of the
// input being the VOC file after its header. The output goes to a sink that
// fails past a limit, the way a full disk stops the real program.
#include "core/byte_io.h"
#include "wavmaker/voc_to_wave.h"

#include <span>

using namespace varkel::wave;

namespace {

// Counts and drops what it is given, so that a long expansion costs no memory.
class Discard final : public varkel::ByteOutput {
 public:
  bool Write(const std::uint8_t*, std::size_t, std::error_code&) override { return true; }
};

constexpr std::uint32_t kRates[] = {11025, 22050, 44100, 11025};
constexpr std::uint64_t kLimit = std::uint64_t{4} << 20;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::uint8_t choice = data[0];
  ++data, --size;
  WaveOptions options;
  options.channels = choice & 1 ? 2 : 1;
  options.rate = kRates[(choice >> 1) & 3];
  options.expandSilence = choice & 8;
  options.expandLoops = choice & 16;
  const std::size_t buffer = choice & 32 ? 5 : 16384;

  varkel::MemoryInput input(std::span<const std::uint8_t>(data, size));
  varkel::ByteReader in(input, buffer);
  Discard sink;
  varkel::ByteWriter out(sink, varkel::Writes::kInline, 4096);
  out.SetLimit(kLimit);
  BlockWalker walker(in, out, options, nullptr);
  walker.Run();
  out.Flush();
  return 0;
}
