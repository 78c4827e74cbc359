// The colour table of the 256-colour graphics mode and the DAC that holds it.
//
// The DAC keeps three 6-bit values per entry. Programs write it as they did
// through the ports: the entry number to the index port (3C8h), then red,
// green and blue to the data port (3C9h); the DAC keeps only the low six bits
// of each value and moves on to the next entry after blue.
#pragma once

#include <array>
#include <cstdint>

namespace varkel::graphics {

inline constexpr int kPaletteSize = 256;
inline constexpr std::uint8_t kDacMask = 0x3F;

struct Rgb6 {
  std::uint8_t r = 0, g = 0, b = 0;  // 0..63 each
  friend bool operator==(const Rgb6&, const Rgb6&) = default;
};

using Palette = std::array<Rgb6, kPaletteSize>;

// The colour table as the BIOS sets it when it switches to mode 13h.
const Palette& DefaultPalette();

// A 6-bit DAC value widened to 8 bits, 63 becoming 255.
constexpr std::uint8_t Widen6(std::uint8_t v) {
  v &= kDacMask;
  return static_cast<std::uint8_t>((v << 2) | (v >> 4));
}

class Dac {
 public:
  Dac() : colours_(DefaultPalette()) {}

  // Port 3C8h: the entry the next three data writes go to.
  void WriteIndex(std::uint8_t entry) {
    index_ = entry;
    component_ = 0;
  }

  // Port 3C9h: red, green, blue in turn. The entry changes when its blue
  // value arrives; then the index moves on, from 255 to 0.
  void WriteData(std::uint8_t value) {
    pending_[component_++] = value & kDacMask;
    if (component_ < 3) return;
    colours_[index_] = Rgb6{pending_[0], pending_[1], pending_[2]};
    ++index_;
    component_ = 0;
    ++generation_;
  }

  const Palette& Colours() const { return colours_; }

  // Changes with every entry written, so that users can cache what they
  // derive from the colours.
  std::uint32_t Generation() const { return generation_; }

  // What the mode switch does to the table.
  void Reset() {
    colours_ = DefaultPalette();
    index_ = 0;
    component_ = 0;
    ++generation_;
  }

 private:
  Palette colours_;
  std::uint8_t index_ = 0;
  int component_ = 0;
  std::array<std::uint8_t, 3> pending_{};
  std::uint32_t generation_ = 0;
};

}  // namespace varkel::graphics
