// Little-endian numbers, as every file format of the suite stores them.
#pragma once

#include <cstdint>

namespace varkel {

constexpr std::uint16_t Le16(const std::uint8_t* p) {
  return static_cast<std::uint16_t>(p[0] | p[1] << 8);
}
constexpr std::uint32_t Le24(const std::uint8_t* p) {
  return p[0] | p[1] << 8 | static_cast<std::uint32_t>(p[2]) << 16;
}
constexpr std::uint32_t Le32(const std::uint8_t* p) {
  return Le24(p) | static_cast<std::uint32_t>(p[3]) << 24;
}

constexpr void Put16(std::uint8_t* p, std::uint32_t v) {
  p[0] = static_cast<std::uint8_t>(v);
  p[1] = static_cast<std::uint8_t>(v >> 8);
}
// The low 24 bits: a VOC block length.
constexpr void Put24(std::uint8_t* p, std::uint32_t v) {
  Put16(p, v);
  p[2] = static_cast<std::uint8_t>(v >> 16);
}
constexpr void Put32(std::uint8_t* p, std::uint32_t v) {
  Put16(p, v);
  Put16(p + 2, v >> 16);
}

}  // namespace varkel
