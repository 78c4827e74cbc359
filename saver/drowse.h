// The screen saver's picture: points that fly outward from the centre of
// the screen over a flickering field of random dots.
//
// Positions and speeds are 16.16 fixed point; the high word of a position
// is its pixel. Every speed grows by an eighth per frame, so fast points
// leave the screen and slow ones grow old; either way they start again at
// the centre. Colours step with age from 1 to 16.
#pragma once

#include <array>
#include <cstdint>

#include "ui/graphics/palette.h"
#include "ui/graphics/videomemory.h"

namespace varkel::drowse {

inline constexpr int kParticleCount = 192;
inline constexpr std::uint16_t kMaxAge = 127;
inline constexpr int kFrameDelayMs = 30;

struct Particle {
  std::int32_t x = 0, y = 0;    // 16.16 fixed point
  std::int32_t vx = 0, vy = 0;  // per frame, same scale
  std::uint16_t age = 0;        // frames since the (re)start
};

// The pixel column and row: the high words, unsigned, so a position gone
// negative lies far off the screen.
constexpr std::uint16_t Column(const Particle& p) { return static_cast<std::uint32_t>(p.x) >> 16; }
constexpr std::uint16_t Row(const Particle& p) { return static_cast<std::uint32_t>(p.y) >> 16; }
constexpr std::uint8_t ColourOf(const Particle& p) { return static_cast<std::uint8_t>(p.age / 8 + 1); }

// random(n): uniform from 0 to n - 1. A linear congruential generator that
// is never seeded, so every run draws the same field.
class Random {
 public:
  std::uint32_t operator()(std::uint32_t n) {
    state_ = state_ * 1664525u + 1013904223u;
    return static_cast<std::uint32_t>((static_cast<std::uint64_t>(state_) * n) >> 32);
  }

 private:
  std::uint32_t state_ = 0;
};

// A start speed from a draw of random(65535): the draw as a 16-bit signed
// number, one nearer zero when negative; -32767 to 32767, under half a
// pixel per frame.
constexpr std::int32_t StartSpeed(std::uint32_t draw) {
  const std::int32_t v = static_cast<std::int16_t>(static_cast<std::uint16_t>(draw));
  return v < 0 ? v + 1 : v;
}

// Back to the centre with age 0 and new speeds (vx drawn first).
void Restart(Particle& p, Random& random);

// Moves one frame, speeds up, restarts when too old or off the screen
// (negative positions included), and ages by one, so a particle restarted
// here has age 1.
void Advance(Particle& p, Random& random);

// The colour table entries 0 to 15, written through the DAC's ports:
// red 6i, green 4i, blue 7i, of which the DAC keeps the low six bits.
void WritePalette(graphics::Dac& dac);

class Drowse {
 public:
  explicit Drowse(Random random = {}) : random_(random) {}

  // After the mode switch: the palette, every particle at the centre, and
  // one start dot of colour 1 to 4 per particle.
  void Start(graphics::VideoMemory& memory, graphics::Dac& dac);

  // One frame, without its waits: for every particle a background dot of
  // colour 0 to 2, then erase, move and draw the particle.
  void Frame(graphics::VideoMemory& memory);

  std::array<Particle, kParticleCount>& Particles() { return particles_; }

 private:
  Random random_;
  std::array<Particle, kParticleCount> particles_{};
};

}  // namespace varkel::drowse
