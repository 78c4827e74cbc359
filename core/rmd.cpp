/*
 * Builds the RMD header for ZVD data and judges one that was read. ForZvd and ZvdCompressionOf are
 * inverses of each other and must change together. RmdRefusal puts into words why the latter
 * returned nothing. The 16-bit fields are big-endian, unlike the little-endian numbers elsewhere
 * in the suite.
 */
#include "core/rmd.h"

#include <algorithm>

namespace varkel {

namespace {

std::uint16_t BigEndian16(const std::uint8_t* p) {
  return static_cast<std::uint16_t>((p[0] << 8) | p[1]);
}

}  // namespace

RmdHeader RmdHeader::ForZvd(std::uint8_t zvd_compression) {
  RmdHeader h;
  std::copy(kMagic.begin(), kMagic.end(), h.bytes.begin());
  std::copy(kModemType.begin(), kModemType.end(), h.bytes.begin() + kModemTypeOffset);
  // 2-bit ADPCM is ZVD byte 1 and RMD compression 2; 3-bit is 2 and 3.
  const std::uint8_t rmd = static_cast<std::uint8_t>(zvd_compression + 1);
  // The high byte of the compression, zero since the values written are small.
  h.bytes[kCompressionOffset] = 0;
  h.bytes[kCompressionOffset + 1] = rmd;
  // 9600 is 0x2580, stored as 0x25 and 0x80.
  h.bytes[kRateOffset] = 9600 >> 8;
  h.bytes[kRateOffset + 1] = 9600 & 0xFF;
  h.bytes[kBitsOffset] = rmd;
  return h;
}

RmdHeader RmdHeader::From(std::span<const std::uint8_t, kSize> raw) {
  RmdHeader h;
  std::copy(raw.begin(), raw.end(), h.bytes.begin());
  return h;
}

bool RmdHeader::HasMagic() const {
  return std::equal(kMagic.begin(), kMagic.end(), bytes.begin(),
                    [](char c, std::uint8_t b) { return static_cast<std::uint8_t>(c) == b; });
}

std::string RmdHeader::ModemType() const {
  std::string type;
  // Stops at the first zero byte or at the field's end, so a name that fills the field needs no
  // terminator. Unprintable bytes become question marks, as the name goes into a message.
  for (std::size_t i = kModemTypeOffset; i < kModemTypeOffset + kModemTypeSize && bytes[i] != 0; ++i)
    type += bytes[i] >= 0x20 && bytes[i] < 0x7F ? static_cast<char>(bytes[i]) : '?';
  return type;
}

std::uint16_t RmdHeader::Compression() const { return BigEndian16(&bytes[kCompressionOffset]); }
std::uint16_t RmdHeader::SampleRate() const { return BigEndian16(&bytes[kRateOffset]); }

// The modem type counts as well as the numbers: another modem's data is refused even with a known
// compression and rate.
std::optional<std::uint8_t> ZvdCompressionOf(const RmdHeader& header) {
  if (!header.HasMagic() || header.ModemType() != RmdHeader::kModemType) return std::nullopt;
  if (header.SampleRate() != 9600) return std::nullopt;
  switch (header.Compression()) {
    case 2: return 1;
    case 3: return 2;
    default: return std::nullopt;
  }
}

std::string RmdRefusal(const RmdHeader& header) {
  if (!header.HasMagic()) return "is not an RMD file (no \"RMD1\" at its start)";
  // Only for a header already refused; an accepted one would get the same text.
  const std::string type = header.ModemType();
  return "holds " + (type.empty() ? std::string("data of an unnamed modem") : type + " data") +
         " in compression " + std::to_string(header.Compression()) + " at " +
         std::to_string(header.SampleRate()) +
         " samples/s; only ZyXEL 1496 data in compression 2 or 3 (2-bit or 3-bit ADPCM) at 9600 "
         "samples/s is read";
}

}  // namespace varkel
