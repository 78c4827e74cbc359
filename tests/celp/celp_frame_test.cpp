// The frame layout and bit packing, checked against bytes worked out by hand.
#include <gtest/gtest.h>

#include <random>

#include "celp/celp_frame.h"

namespace varkel::celp {
namespace {

// The frame is 2 marker bits, ten 7-bit reflections, then four subframes of 11 + 6 + 7 + 6 bits: 2
// + 70 + 4 * 30 = 192 bits.
TEST(CelpFrame, PacksFieldsMostSignificantBitFirstAcrossBytes) {
  FrameFields f;
  f.q[0] = -64;  // 1000000
  f.q[1] = 63;   // 0111111
  f.sub[0] = {2047, 0, 127, 63};
  f.sub[3] = {0, 0, 1, 43};  // lag 0000001, pitch gain 101011 end the frame
  celpcode frame;
  PackFrame(f, frame);
  // Marker 01 and 1000000 make 0x60 plus the first bit of byte 1. The reflections end after 72
  // bits, so subframe 0 starts at byte 9: eleven ones, six zeros and thirteen ones give FF E0 7F,
  // then FC with two zero bits of subframe 1.
  const celpcode expected = {0x60, 0x3F, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xE0, 0x7F,
                             0xFC, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x6B};
  EXPECT_EQ(frame, expected);
}

TEST(CelpFrame, AllZeroFieldsButTheMarker) {
  celpcode frame{};
  frame[0] = 0x40;
  const FrameFields f = UnpackFrame(frame);
  EXPECT_EQ(f.marker, 1u);
  for (int q : f.q) EXPECT_EQ(q, 0);
  for (const SubframeFields& s : f.sub) {
    EXPECT_EQ(s.code_index, 0u);
    EXPECT_EQ(s.code_gain, 0u);
    EXPECT_EQ(s.pitch_lag, 0u);
    EXPECT_EQ(s.pitch_gain, 0u);
  }
}

TEST(CelpFrame, ReflectionFieldsAreTwosComplement) {
  struct Case {
    std::uint32_t bits;
    int value;
  } cases[] = {{0b1000000, -64}, {0b0111111, 63}, {0b1111111, -1}, {0, 0}, {1, 1}};
  for (const Case& c : cases) {
    celpcode frame{};
    BitWriter w(frame);
    // Two bits first, so the 7-bit field lies across the end of byte 0 and its sign has to survive
    // being joined from two bytes.
    w.Put(1, 2);
    w.Put(c.bits, 7);
    BitReader r(frame);
    r.Get(2);
    EXPECT_EQ(r.GetSigned(7), c.value) << c.bits;
  }
}

TEST(CelpFrame, CursorWrapsToTheFirstByteAfter192Bits) {
  celpcode frame{};
  BitWriter w(frame);
  for (int i = 0; i < 17; ++i) w.Put(0, 11);
  // 17 * 11 + 5 = 192 bits, so the cursor now stands exactly at the end of the frame.
  w.Put(0, 5);
  w.Put(3, 2);  // bit 192 is bit 0 again
  EXPECT_EQ(frame[0], 0xC0);
  for (int i = 1; i < kFrameBytes; ++i) EXPECT_EQ(frame[i], 0);

  BitReader r(frame);
  for (int i = 0; i < 16; ++i) r.Get(12);
  EXPECT_EQ(r.Get(2), 3u);
}

TEST(CelpFrame, RandomFieldsSurvivePackAndUnpack) {
  std::mt19937 rng(7);
  for (int round = 0; round < 1000; ++round) {
    FrameFields f;
    for (int& q : f.q) q = static_cast<int>(rng() % 128) - 64;
    for (SubframeFields& s : f.sub) {
      s = {static_cast<std::uint32_t>(rng() % 2048), static_cast<std::uint32_t>(rng() % 64),
           static_cast<std::uint32_t>(rng() % 128), static_cast<std::uint32_t>(rng() % 64)};
    }
    // Declared without an initialiser, so the comparison relies on PackFrame to set all the bits.
    celpcode frame;
    PackFrame(f, frame);
    // The marker is checked here in the top two bits, since the loop below compares the other
    // fields.
    EXPECT_EQ(frame[0] >> 6, 1);
    const FrameFields g = UnpackFrame(frame);
    EXPECT_EQ(g.q, f.q);
    for (int s = 0; s < kSubframes; ++s) {
      EXPECT_EQ(g.sub[s].code_index, f.sub[s].code_index);
      EXPECT_EQ(g.sub[s].code_gain, f.sub[s].code_gain);
      EXPECT_EQ(g.sub[s].pitch_lag, f.sub[s].pitch_lag);
      EXPECT_EQ(g.sub[s].pitch_gain, f.sub[s].pitch_gain);
    }
  }
}

}  // namespace
}  // namespace varkel::celp
