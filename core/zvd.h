// The ZVD container: the 16-byte header and the compression codes.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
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

// The same choice in the other places that name it. The From functions take
// any value and give nullopt for one that names no compression.

// The ZVD header byte: the enum's own value.
constexpr std::uint8_t ZvdByte(ZvdCompression c) { return static_cast<std::uint8_t>(c); }
constexpr std::optional<ZvdCompression> CompressionFromZvdByte(std::uint8_t byte) {
  if (byte > ZvdByte(ZvdCompression::kAdpcm3)) return std::nullopt;
  return static_cast<ZvdCompression>(byte);
}

// The modem's AT+VSM number: 1 CELP, 2 2-bit, 3 3-bit. Also of a raw byte:
// a file of an unknown compression asks for the number one past it, which
// the modem refuses.
constexpr int VsmNumber(std::uint8_t zvdByte) { return zvdByte + 1; }
constexpr int VsmNumber(ZvdCompression c) { return VsmNumber(ZvdByte(c)); }
constexpr std::optional<ZvdCompression> CompressionFromVsm(int vsm) {
  if (vsm < 1 || vsm > 3) return std::nullopt;
  return static_cast<ZvdCompression>(vsm - 1);
}

// The setup's AdpcmFormat field, which is also the index of the setup's
// format buttons: 0 2-bit, 1 3-bit, 2 CELP.
constexpr std::uint16_t AdpcmFormat(ZvdCompression c) {
  return c == ZvdCompression::kCelp ? 2 : static_cast<std::uint16_t>(ZvdByte(c) - 1);
}
constexpr std::optional<ZvdCompression> CompressionFromAdpcmFormat(std::uint16_t format) {
  if (format > 2) return std::nullopt;
  return format == 2 ? ZvdCompression::kCelp : static_cast<ZvdCompression>(format + 1);
}

// Display name of a compression byte: "CELP", "2-Bit-ADPCM", "3-Bit-ADPCM",
// or empty for any other value.
std::string_view ZvdCompressionName(std::uint8_t compression);

// The spelling of the conversion windows' Format line: "2Bit-ADPCM",
// "3BitADPCM", "CELP".
std::string_view ZvdFormatName(ZvdCompression c);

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
