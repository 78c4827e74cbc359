/*
 * Maps compression bytes to names and data rates, and builds and tests the 16-byte header. Make
 * and the two tests share kMagic, so what Make writes passes both HasMagic and IsConvertible.
 */
#include "core/zvd.h"

#include <algorithm>

namespace varkel {

std::string_view ZvdCompressionName(std::uint8_t compression) {
  switch (compression) {
    case 0: return "CELP";
    case 1: return "2-Bit-ADPCM";
    case 2: return "3-Bit-ADPCM";
    default: return {};
  }
}

std::string_view ZvdFormatName(ZvdCompression c) {
  switch (c) {
    case ZvdCompression::kCelp: return "CELP";
    case ZvdCompression::kAdpcm2: return "2Bit-ADPCM";
    case ZvdCompression::kAdpcm3: return "3BitADPCM";
  }
  // Reached only when a value outside the enumerators was cast to the type.
  return {};
}

std::int32_t ZvdDataRate(std::uint8_t compression) {
  switch (compression) {
    case 0: return 1200;
    case 1: return 2400;
    case 2: return 3600;
    // ReadZvdInfo takes 0 as unknown and returns before dividing by it.
    default: return 0;
  }
}

ZvdHeader ZvdHeader::Make(std::uint8_t compression) {
  ZvdHeader h;
  std::copy(kMagic.begin(), kMagic.end(), h.bytes.begin());
  h.bytes[5] = 2;
  h.bytes[kCompressionOffset] = compression;
  return h;
}

// Copies without checking, so callers must test the result themselves.
ZvdHeader ZvdHeader::From(std::span<const std::uint8_t, kSize> raw) {
  ZvdHeader h;
  std::copy(raw.begin(), raw.end(), h.bytes.begin());
  return h;
}

bool ZvdHeader::HasMagic() const {
  // The cast keeps the comparison between unsigned bytes, whether or not plain char is signed.
  return std::equal(kMagic.begin(), kMagic.end(), bytes.begin(),
                    [](char c, std::uint8_t b) { return static_cast<std::uint8_t>(c) == b; });
}

bool ZvdHeader::IsConvertible() const { return HasMagic() && bytes[5] == 2; }

}  // namespace varkel
