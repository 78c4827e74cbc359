// The video memory of mode 13h: one byte per pixel, a palette index, at
// offset row * 320 + column of the 64 KiB segment. Only the first 64000
// bytes are shown; the rest of the segment is memory all the same, so an
// offset can never reach outside it.
#pragma once

#include <array>
#include <cstdint>

namespace varkel::graphics {

inline constexpr int kScreenWidth = 320;
inline constexpr int kScreenHeight = 200;

class VideoMemory {
 public:
  static constexpr int kSegmentSize = 65536;

  void Poke(std::uint16_t offset, std::uint8_t value) { bytes_[offset] = value; }
  std::uint8_t Peek(std::uint16_t offset) const { return bytes_[offset]; }

  // The offset is computed in 16 bits, as the programs of the mode did.
  void PutPixel(std::uint16_t column, std::uint16_t row, std::uint8_t colour) {
    Poke(static_cast<std::uint16_t>(row * kScreenWidth + column), colour);
  }
  std::uint8_t Pixel(int column, int row) const { return bytes_[row * kScreenWidth + column]; }

  const std::uint8_t* Pixels() const { return bytes_.data(); }

  // What the mode switch does: the screen goes to colour 0.
  void Clear() { bytes_.fill(0); }

 private:
  std::array<std::uint8_t, kSegmentSize> bytes_{};
};

}  // namespace varkel::graphics
