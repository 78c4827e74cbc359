// The ZVD container: the 16-byte header and the compression codes.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

namespace varkel {

// The byte at offset 10 of a ZVD header. Other values are unknown
// compressions; they are kept as the raw byte wherever they are met.
enum class ZvdCompression : std::uint8_t {
  kCelp = 0,   // CELP, 9600 bit/s, 1200 bytes per second
  kAdpcm2 = 1, // 2-bit ADPCM, 2400 bytes per second (4 samples per byte)
  kAdpcm3 = 2, // 3-bit ADPCM, 3600 bytes per second (8 samples per 3 bytes)
};

// Display name of a compression byte: "CELP", "2-Bit-ADPCM", "3-Bit-ADPCM",
// or empty for any other value.
std::string_view ZvdCompressionName(std::uint8_t compression);

// Data bytes per second of a compression byte; 0 for an unknown one.
std::int32_t ZvdDataRate(std::uint8_t compression);

// Every compression stands for this many samples per second.
inline constexpr std::int32_t kZvdSampleRate = 9600;

struct ZvdHeader {
  static constexpr std::size_t kSize = 16;
  static constexpr std::size_t kCompressionOffset = 10;
  static constexpr std::string_view kMagic = "ZyXEL";

  std::array<std::uint8_t, kSize> bytes{};

  // The header writers put: "ZyXEL", 2, four zeros, the compression, five zeros.
  static ZvdHeader Make(std::uint8_t compression);
  static ZvdHeader From(std::span<const std::uint8_t, kSize> raw);

  // Bytes 0 to 4 are "ZyXEL": enough for the information reader.
  bool HasMagic() const;
  // Bytes 0 to 5 are "ZyXEL" and 2: what the converters require.
  bool IsConvertible() const;
  std::uint8_t Compression() const { return bytes[kCompressionOffset]; }
};

}  // namespace varkel
