// RMD, the raw modem data of Linux answering machines: a 32-byte header and
// then the modem's data exactly as in a ZVD file.
//
//   0  4  "RMD1"
//   4 16  modem type, "ZyXEL 1496", padded with zero bytes
//  20  2  compression, big-endian: 2 = 2-bit, 3 = 3-bit ADPCM
//  22  2  sample rate, big-endian: 9600
//  24  1  bits per sample: 2 or 3
//  25  7  zero
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace varkel {

struct RmdHeader {
  static constexpr std::size_t kSize = 32;
  static constexpr std::string_view kMagic = "RMD1";
  static constexpr std::string_view kModemType = "ZyXEL 1496";
  static constexpr std::size_t kModemTypeOffset = 4;
  static constexpr std::size_t kModemTypeSize = 16;
  static constexpr std::size_t kCompressionOffset = 20;
  static constexpr std::size_t kRateOffset = 22;
  static constexpr std::size_t kBitsOffset = 24;

  std::array<std::uint8_t, kSize> bytes{};

  // The header for ZVD data of an ADPCM compression byte (1 or 2).
  static RmdHeader ForZvd(std::uint8_t zvd_compression);
  static RmdHeader From(std::span<const std::uint8_t, kSize> raw);

  bool HasMagic() const;
  // Up to the first zero byte; bytes outside printable ASCII become '?'.
  std::string ModemType() const;
  std::uint16_t Compression() const;
  std::uint16_t SampleRate() const;
  std::uint8_t BitsPerSample() const { return bytes[kBitsOffset]; }
};

// The ZVD compression byte (1 or 2) of RMD data this system can take: the
// modem type "ZyXEL 1496", compression 2 or 3, 9600 samples per second.
std::optional<std::uint8_t> ZvdCompressionOf(const RmdHeader& header);

// Why a header is not one ZvdCompressionOf takes, in words that name what
// the file holds ("holds ZyXEL 2864 data in compression 4 at 9600 samples/s; ...").
std::string RmdRefusal(const RmdHeader& header);

}  // namespace varkel
