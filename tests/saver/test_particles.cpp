/*
 * Checks the particles of the saver, from the random start speed up to whole frames in video
 * memory. Restart puts a particle at the centre with two random speeds; Advance moves and ages it,
 * and calls for a restart once it is too old or off the screen. Start sets up all particles and
 * the start dots, and each Frame then erases, advances and draws them. Positions and speeds are
 * fixed-point numbers, and the colour follows from the age.
 */
#include <gtest/gtest.h>

#include "saver/drowse.h"

using namespace varkel;
using namespace varkel::drowse;

namespace {

// One pixel in fixed point, with 16 bits of fraction. 319 * kPixel + 0xFFFF is therefore still
// column 319.
constexpr std::int32_t kPixel = 1 << 16;
constexpr std::int32_t kCentreX = 160 * kPixel, kCentreY = 100 * kPixel;

// Restart leaves age 0, but after an Advance that restarted the age is 1. The particle is still at
// the exact centre, so its new speed has not been applied in that step.
void ExpectFreshlyRestarted(const Particle& p) {
  EXPECT_EQ(p.x, kCentreX);
  EXPECT_EQ(p.y, kCentreY);
  EXPECT_EQ(p.age, 1);
  EXPECT_EQ(ColourOf(p), 1);
  EXPECT_LE(std::abs(p.vx), 32767);
  EXPECT_LE(std::abs(p.vy), 32767);
}

// 32768 read as a signed word is -32768 and becomes -32767, and 65534 is -2 and becomes -1. Moving
// negative values up by one keeps the speeds within 32767 both ways. Draws are made below 65535,
// so 65534 is the largest.
TEST(StartSpeed, DrawTakenAsSignedWordAndMovedTowardZero) {
  const struct {
    std::uint32_t draw;
    std::int32_t speed;
  } cases[] = {{0, 0},           {1, 1},           {32767, 32767}, {32768, -32767},
               {32769, -32766},  {65533, -2},      {65534, -1}};
  for (const auto& c : cases) EXPECT_EQ(StartSpeed(c.draw), c.speed) << c.draw;
}

TEST(Restart, BackToTheCentreWithSpeedsUnderHalfAPixel) {
  Random random;
  // The copy must be taken before Restart draws, so that it yields the same numbers again.
  Random replay = random;
  // Each field starts with a value Restart cannot leave behind, so a field it forgot would be
  // noticed.
  Particle p{-5, 999 * kPixel, 123456, -654321, 77};
  Restart(p, random);
  EXPECT_EQ(p.x, kCentreX);
  EXPECT_EQ(p.y, kCentreY);
  EXPECT_EQ(p.age, 0);
  // vx takes the first draw, vy the second.
  EXPECT_EQ(p.vx, StartSpeed(replay(65535)));
  EXPECT_EQ(p.vy, StartSpeed(replay(65535)));

  // The range check alone would also pass if the speeds had one sign only.
  bool negative = false, positive = false;
  for (int i = 0; i < 20000; ++i) {
    Restart(p, random);
    ASSERT_GE(p.vx, -32767);
    ASSERT_LE(p.vx, 32767);
    ASSERT_GE(p.vy, -32767);
    ASSERT_LE(p.vy, 32767);
    negative |= p.vx < 0;
    positive |= p.vx > 0;
  }
  EXPECT_TRUE(negative && positive);
}

TEST(Random, StaysInRangeAndReachesBothEnds) {
  Random random;
  for (std::uint32_t n : {3u, 4u, 200u, 320u, 65535u}) {
    // Both start at the wrong end, so the checks after the loop pass only if 0 and n - 1 were
    // really drawn.
    std::uint32_t low = n, high = 0;
    for (int i = 0; i < 200000; ++i) {
      const std::uint32_t r = random(n);
      ASSERT_LT(r, n);
      low = std::min(low, r);
      high = std::max(high, r);
    }
    EXPECT_EQ(low, 0u) << n;
    EXPECT_EQ(high, n - 1) << n;
  }
}

// The move uses the speed from before the increase: in the first case x grows by exactly one
// pixel, and only then does the speed become one and an eighth.
TEST(Advance, MovesThenSpeedsUpByAnEighthTruncatingTowardZero) {
  const struct {
    Particle before;
    Particle after;
  } cases[] = {
      // One pixel right, half a pixel up.
      {{kCentreX, kCentreY, kPixel, -kPixel / 2, 5},
       {kCentreX + kPixel, kCentreY - kPixel / 2, kPixel + kPixel / 8, -kPixel / 2 - kPixel / 16, 6}},
      // -9 / 8 is -1 (not -2), -7 / 8 and 7 / 8 are 0.
      {{kCentreX, kCentreY, -9, -7, 0}, {kCentreX - 9, kCentreY - 7, -10, -7, 1}},
      {{kCentreX, kCentreY, 7, 9, 0}, {kCentreX + 7, kCentreY + 9, 7, 10, 1}},
      // The last fraction of a pixel before the edges is still on the screen.
      {{319 * kPixel + 0xFFFF, 199 * kPixel + 0xFFFF, 0, 0, 3},
       {319 * kPixel + 0xFFFF, 199 * kPixel + 0xFFFF, 0, 0, 4}},
      {{0, 0, 0, 0, 3}, {0, 0, 0, 0, 4}},
      // Age 126 grows to 127 and is drawn once more.
      {{kCentreX, kCentreY, 0, 0, 126}, {kCentreX, kCentreY, 0, 0, 127}},
  };
  Random random;
  for (const auto& c : cases) {
    Particle p = c.before;
    Advance(p, random);
    EXPECT_EQ(p.x, c.after.x);
    EXPECT_EQ(p.y, c.after.y);
    EXPECT_EQ(p.vx, c.after.vx);
    EXPECT_EQ(p.vy, c.after.vy);
    EXPECT_EQ(p.age, c.after.age);
  }
}

// Each position is judged after the move: 199.5 rows plus 0.5 is row 200. From half a pixel, one
// pixel to the left gives -0x8000, which a division toward zero would still call column 0, so the
// sign has to count. The case above row 0 ends at -1, the smallest step outside.
TEST(Advance, RestartsWhenOldOrOffTheScreenNegativeIncluded) {
  const struct {
    const char* why;
    Particle before;
  } cases[] = {
      {"age 127", {kCentreX, kCentreY, 0, 0, 127}},
      {"age beyond the limit", {kCentreX, kCentreY, 0, 0, 4000}},
      {"column 320", {319 * kPixel, kCentreY, kPixel, 0, 10}},
      {"row 200", {kCentreX, 199 * kPixel + 0x8000, 0, kPixel / 2, 10}},
      {"left of column 0", {0x8000, kCentreY, -kPixel, 0, 10}},
      {"above row 0", {kCentreX, 0x10, 0, -0x11, 10}},
      {"far off both ways", {-40 * kPixel, 250 * kPixel, 0, 0, 0}},
  };
  Random random;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    Particle p = c.before;
    Advance(p, random);
    ExpectFreshlyRestarted(p);
  }
}

// Without speed only the age can end the particle's run. The colour goes up every eight frames,
// from 1 to 127 / 8 + 1 = 16.
TEST(Advance, ARestingParticleStaysAtTheCentreUntilAge127) {
  Random random;
  Particle p{kCentreX, kCentreY, 0, 0, 1};
  for (int age = 2; age <= 127; ++age) {
    Advance(p, random);
    ASSERT_EQ(p.age, age);
    ASSERT_EQ(Column(p), 160);
    ASSERT_EQ(Row(p), 100);
    ASSERT_EQ(ColourOf(p), age / 8 + 1);
  }
  EXPECT_EQ(ColourOf(p), 16);
  Advance(p, random);
  ExpectFreshlyRestarted(p);
}

TEST(Advance, ComesBackWithin127FramesAtAnySpeed) {
  // The fastest start speed in each direction, and the slowest that still
  // grows: all must come back to the centre within 127 frames.
  Random random;
  // 8 is the slowest speed that grows, as 8 / 8 is 1. Speeds 1 and 0 never grow, and those
  // particles come back by age: 126 frames take them from age 1 to 127, and the next restarts
  // them.
  for (std::int32_t v : {32767, -32767, 8, -8, 1, 0}) {
    Particle p{kCentreX, kCentreY, v, -v, 1};
    int frames = 0;
    do {
      Advance(p, random);
      ++frames;
    } while (p.age != 1 && frames < 200);
    EXPECT_LE(frames, 127) << v;
  }
}

class Screen : public ::testing::Test {
 protected:
  // Goes through the whole segment and not just the visible pixels, so stray writes beyond the
  // screen are counted too.
  static int Count(const graphics::VideoMemory& m, auto predicate) {
    int n = 0;
    for (int i = 0; i < graphics::VideoMemory::kSegmentSize; ++i) n += predicate(m.Peek(i)) ? 1 : 0;
    return n;
  }
  graphics::VideoMemory memory;
  graphics::Dac dac;
  Drowse saver;
};

TEST_F(Screen, StartPutsEveryParticleAtTheCentreAndDrawsStartDots) {
  saver.Start(memory, dac);
  for (const Particle& p : saver.Particles()) {
    EXPECT_EQ(p.x, kCentreX);
    EXPECT_EQ(p.y, kCentreY);
    EXPECT_EQ(p.age, 0);
  }
  // Dots may fall on each other, so there can be fewer lit pixels than particles. They are spread
  // out although all the particles are still at the centre.
  const int dots = Count(memory, [](std::uint8_t v) { return v != 0; });
  EXPECT_GT(dots, 150);
  EXPECT_LE(dots, kParticleCount);
  EXPECT_EQ(Count(memory, [](std::uint8_t v) { return v > 4; }), 0);
  // Each of the four start colours is drawn.
  for (std::uint8_t c = 1; c <= 4; ++c)
    EXPECT_GT(Count(memory, [c](std::uint8_t v) { return v == c; }), 0) << int(c);
}

TEST_F(Screen, FrameErasesMovesAndDrawsByAge) {
  saver.Start(memory, dac);
  auto& last = saver.Particles().back();  // nothing is drawn after it
  // Replaces the saver's own particle through the reference. It moves to column 11 and reaches age
  // 10, and 10 / 8 + 1 is colour 2.
  last = Particle{10 * kPixel, 20 * kPixel, kPixel, 0, 9};
  // Something has to be there first, or the check for an erased pixel would prove nothing.
  memory.PutPixel(10, 20, 7);
  saver.Frame(memory);
  EXPECT_EQ(memory.Pixel(10, 20), 0);
  EXPECT_EQ(memory.Pixel(11, 20), ColourOf(Particle{0, 0, 0, 0, 10}));
  EXPECT_EQ(memory.Pixel(11, 20), 2);

  // A particle restarted in this frame is drawn at the centre in colour 1.
  last = Particle{50 * kPixel, 60 * kPixel, 0, 0, 127};
  saver.Frame(memory);
  EXPECT_EQ(memory.Pixel(50, 60), 0);
  // The other particles are near the centre as well, which is why the one drawn last is used here.
  EXPECT_EQ(memory.Pixel(160, 100), 1);
  EXPECT_EQ(last.age, 1);
}

TEST_F(Screen, LongRunDrawsOnlyItsColoursAndOnlyOnTheScreen) {
  saver.Start(memory, dac);
  for (int frame = 0; frame < 1000; ++frame) saver.Frame(memory);
  EXPECT_EQ(Count(memory, [](std::uint8_t v) { return v > 16; }), 0);
  for (int offset = graphics::kScreenWidth * graphics::kScreenHeight;
       offset < graphics::VideoMemory::kSegmentSize; ++offset)
    ASSERT_EQ(memory.Peek(offset), 0) << offset;
  // Both young and older particles are on the screen.
  bool young = false, old = false;
  for (const Particle& p : saver.Particles()) {
    ASSERT_LE(p.age, kMaxAge);
    // Age 0 exists only between Start and the first frame, as each frame leaves a particle at
    // least one frame old.
    ASSERT_GE(p.age, 1);
    young |= ColourOf(p) == 1;
    old |= ColourOf(p) >= 5;
  }
  EXPECT_TRUE(young);
  EXPECT_TRUE(old);
}

}  // namespace
