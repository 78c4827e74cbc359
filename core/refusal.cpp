/*
 * Looks into a refused source a second time to say which rate lies outside the converter's range.
 * The VOC side walks the blocks up to the first offending sound block, the WAV side reads two
 * fixed header fields. An empty string means that nothing can be added, be it for an accepted rate
 * or an unreadable file.
 */
#include "core/refusal.h"

#include <array>

#include "core/byte_io.h"
#include "core/le.h"
#include "core/voc_blocks.h"
#include "platform/files.h"

namespace varkel {

namespace {

constexpr std::uint8_t kLowestTimeConstant = 147, kHighestTimeConstant = 157;
constexpr std::uint32_t kLowestWavRate = 10000, kHighestWavRate = 12000;

std::string Refusal(std::uint32_t found, const char* unit, std::uint32_t low, std::uint32_t high) {
  return std::to_string(found) + " " + unit + "; the converter takes " + std::to_string(low) + " to " +
         std::to_string(high);
}

}  // namespace

std::string VocRateRefusal(std::string_view name) {
  return WithFileInput(name, [](ByteInput& input) { return VocRateRefusal(input); });
}

std::string VocRateRefusal(ByteInput& input) {
  ByteReader bytes(input, 4096);
  std::array<std::uint8_t, kVocFileHeaderSize> head{};
  if (bytes.Read(head.data(), head.size()) != head.size()) return {};
  bytes.Seek(VocFirstBlock(head, bytes.Size()));
  VocBlockReader blocks(bytes);
  VocBlock b;
  while (blocks.Next(b) && b.type != kVocTerminator) {
    // A sound block without its fields has no time constant to judge, so the walk passes over it.
    if (b.type != kVocSound || !b.fields) continue;
    // The found rate is rounded to the nearest, the limits down: constant 146 gives 9091 against a
    // range of 9174 to 10101.
    if (b.timeConstant < kLowestTimeConstant || b.timeConstant > kHighestTimeConstant)
      return Refusal(VocSampleRate(b.timeConstant, RateRounding::kNearest), "samples/s",
                     VocSampleRate(kLowestTimeConstant, RateRounding::kDown),
                     VocSampleRate(kHighestTimeConstant, RateRounding::kDown));
  }
  return {};
}

std::string WavRateRefusal(std::string_view name) {
  std::error_code ec;
  File file = File::OpenRead(name, ec);
  std::array<std::uint8_t, 32> head{};
  if (ec || file.Read(head.data(), head.size(), ec) != head.size()) return {};
  const auto outside = [](std::uint32_t r) { return r < kLowestWavRate || r > kHighestWavRate; };
  const std::uint32_t rate = Le32(head.data() + 24), byte_rate = Le32(head.data() + 28);
  if (outside(rate)) return Refusal(rate, "samples/s", kLowestWavRate, kHighestWavRate);
  // Reached only with an accepted sample rate: 11025 samples/s in 8-bit stereo is told as 22050
  // bytes/s.
  if (outside(byte_rate)) return Refusal(byte_rate, "bytes/s", kLowestWavRate, kHighestWavRate);
  return {};
}

}  // namespace varkel
