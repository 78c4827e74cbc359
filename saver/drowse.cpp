/*
 * Moves a fixed set of particles in fixed point and draws them pixel by pixel into video memory.
 * Start has to run before the first Frame, since fresh particles lie at the top left corner with
 * no speed. Noise dots and start speeds come from one shared generator, so adding, dropping or
 * reordering a draw changes the whole picture after it.
 */
#include "saver/drowse.h"

namespace varkel::drowse {
namespace {

constexpr std::int32_t kCentreX = 160 << 16;
constexpr std::int32_t kCentreY = 100 << 16;

// 32-bit wrap-around addition, as the machine did it.
constexpr std::int32_t Add(std::int32_t a, std::int32_t b) {
  // The sum is formed unsigned because signed overflow is undefined in C++.
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) + static_cast<std::uint32_t>(b));
}

}  // namespace

void Restart(Particle& p, Random& random) {
  p.age = 0;
  p.x = kCentreX;
  p.y = kCentreY;
  // A draw of 40000 reads as -25536 in 16 bits and becomes a speed of -25535.
  p.vx = StartSpeed(random(65535));
  p.vy = StartSpeed(random(65535));
}

void Advance(Particle& p, Random& random) {
  p.x = Add(p.x, p.vx);
  p.y = Add(p.y, p.vy);
  // C++ division truncates toward zero, as the old signed division did.
  p.vx = Add(p.vx, p.vx / 8);
  // Speeds from -7 to 7 have an eighth of zero and never grow; 16000 becomes 18000.
  p.vy = Add(p.vy, p.vy / 8);
  if (p.age >= kMaxAge || Column(p) >= graphics::kScreenWidth || Row(p) >= graphics::kScreenHeight)
    Restart(p, random);
  // Age stays between 1 and 127 after this step, which keeps ColourOf between 1 and 127 / 8 + 1 =
  // 16.
  ++p.age;
}

void WritePalette(graphics::Dac& dac) {
  for (int i = 0; i < 16; ++i) {
    dac.WriteIndex(static_cast<std::uint8_t>(i));
    dac.WriteData(static_cast<std::uint8_t>(6 * i));
    // The three data writes go red, green, blue after the index. Blue passes six bits from entry
    // 10 on: 70 is kept as 6.
    dac.WriteData(static_cast<std::uint8_t>(4 * i));
    dac.WriteData(static_cast<std::uint8_t>(7 * i));
  }
}

void Drowse::Start(graphics::VideoMemory& memory, graphics::Dac& dac) {
  WritePalette(dac);
  for (Particle& p : particles_) {
    Restart(p, random_);
    const auto colour = static_cast<std::uint8_t>(random_(4) + 1);
    const auto column = static_cast<std::uint16_t>(random_(graphics::kScreenWidth));
    const auto row = static_cast<std::uint16_t>(random_(graphics::kScreenHeight));
    memory.PutPixel(column, row, colour);
  }
}

void Drowse::Frame(graphics::VideoMemory& memory) {
  for (Particle& p : particles_) {
    const auto colour = static_cast<std::uint8_t>(random_(3));
    const auto column = static_cast<std::uint16_t>(random_(graphics::kScreenWidth));
    const auto row = static_cast<std::uint16_t>(random_(graphics::kScreenHeight));
    memory.PutPixel(column, row, colour);
    // The erase needs the old position, so it must come before Advance.
    memory.PutPixel(Column(p), Row(p), 0);
    Advance(p, random_);
    memory.PutPixel(Column(p), Row(p), ColourOf(p));
  }
}

}  // namespace varkel::drowse
