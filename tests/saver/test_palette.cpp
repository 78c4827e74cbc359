/*
 * Checks the colour tables and the Dac that holds them. A write to the Dac first sets an index and
 * then sends red, green and blue; the third value stores the entry, changes the generation and
 * moves on to the next index. The saver's own palette is written through this same path over the
 * default table, and entries it does not write keep their defaults.
 */
#include <gtest/gtest.h>

#include "saver/drowse.h"
#include "ui/graphics/palette.h"

using namespace varkel;
using graphics::Dac;
using graphics::Rgb6;

namespace {

// Entry i is 6i, 4i, 7i, each modulo 64. Entry 11 is 66, 44, 77 and so becomes 2, 44, 13; green
// stays at 60 or below and does not wrap.
TEST(DrowsePalette, SixFourSevenStepsWrappingToSixBits) {
  // Red wraps from entry 11 on, blue from entry 10.
  const Rgb6 expected[16] = {
      {0, 0, 0},    {6, 4, 7},    {12, 8, 14},  {18, 12, 21}, {24, 16, 28},  {30, 20, 35},
      {36, 24, 42}, {42, 28, 49}, {48, 32, 56}, {54, 36, 63}, {60, 40, 6},   {2, 44, 13},
      {8, 48, 20},  {14, 52, 27}, {20, 56, 34}, {26, 60, 41},
  };
  Dac dac;
  drowse::WritePalette(dac);
  for (int i = 0; i < 16; ++i) {
    EXPECT_EQ(dac.Colours()[i], expected[i]) << "entry " << i;
  }
  // Entry 16, the oldest particles' colour, keeps the mode switch's black.
  for (int i = 16; i < graphics::kPaletteSize; ++i)
    EXPECT_EQ(dac.Colours()[i], graphics::DefaultPalette()[i]) << "entry " << i;
  // The loop compares this entry with the default table only; here its value is fixed as well.
  EXPECT_EQ(dac.Colours()[16], (Rgb6{0, 0, 0}));
}

TEST(Dac, WritesLandEntryByEntryAsThroughThePorts) {
  Dac dac;
  dac.WriteIndex(5);
  dac.WriteData(1);
  dac.WriteData(2);
  EXPECT_EQ(dac.Colours()[5], graphics::DefaultPalette()[5]) << "changes only with blue";
  dac.WriteData(3);
  EXPECT_EQ(dac.Colours()[5], (Rgb6{1, 2, 3}));
  // The index moves on by itself.
  for (std::uint8_t v : {4, 5, 6}) dac.WriteData(v);
  EXPECT_EQ(dac.Colours()[6], (Rgb6{4, 5, 6}));

  // Only the low six bits count.
  dac.WriteIndex(9);
  // 0xFF and 0x7F both keep 63, while 64 has none of the low bits and becomes 0.
  for (std::uint8_t v : {0xFF, 64, 0x7F}) dac.WriteData(v);
  EXPECT_EQ(dac.Colours()[9], (Rgb6{63, 0, 63}));

  // From entry 255 to entry 0.
  dac.WriteIndex(255);
  for (std::uint8_t v : {10, 11, 12, 13, 14, 15}) dac.WriteData(v);
  EXPECT_EQ(dac.Colours()[255], (Rgb6{10, 11, 12}));
  EXPECT_EQ(dac.Colours()[0], (Rgb6{13, 14, 15}));

  // A new index drops a triple begun before it.
  dac.WriteIndex(20);
  dac.WriteData(30);
  dac.WriteIndex(21);
  for (std::uint8_t v : {40, 41, 42}) dac.WriteData(v);
  // The single red value sent for entry 20 is gone, and 40 counts as red of entry 21 and not as a
  // green left over from before.
  EXPECT_EQ(dac.Colours()[20], graphics::DefaultPalette()[20]);
  EXPECT_EQ(dac.Colours()[21], (Rgb6{40, 41, 42}));
}

TEST(Dac, GenerationChangesWithEveryEntry) {
  Dac dac;
  const auto g0 = dac.Generation();
  dac.WriteIndex(1);
  dac.WriteData(1);
  dac.WriteData(1);
  // Two of the three values leave the entry as it was, so users of the palette have nothing to
  // refresh yet.
  EXPECT_EQ(dac.Generation(), g0);
  dac.WriteData(1);
  // Asks only for a different number, not for a particular step.
  EXPECT_NE(dac.Generation(), g0);
}

TEST(DefaultPalette, TheModeSwitchTable) {
  const struct {
    int entry;
    Rgb6 colour;
  } cases[] = {
      {0, {0, 0, 0}},      {1, {0, 0, 42}},    {6, {42, 21, 0}},   {7, {42, 42, 42}},
      {8, {21, 21, 21}},   {15, {63, 63, 63}}, {16, {0, 0, 0}},    {17, {5, 5, 5}},
      {31, {63, 63, 63}},  {32, {0, 0, 63}},   {36, {63, 0, 63}},  {40, {63, 0, 0}},
      {44, {63, 63, 0}},   {48, {0, 63, 0}},   {52, {0, 63, 63}},  {55, {0, 16, 63}},
      {56, {31, 31, 63}},  {80, {45, 45, 63}}, {104, {0, 0, 28}},  {128, {14, 14, 28}},
      {176, {0, 0, 16}},   {247, {11, 12, 16}}, {248, {0, 0, 0}},  {255, {0, 0, 0}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(graphics::DefaultPalette()[c.entry], c.colour) << "entry " << c.entry;
}

// The expected values follow 4v + v / 16: 32 gives 128 + 2 = 130 and 63 gives 252 + 3 = 255. For
// 64 only the low six bits count, which leaves 0.
TEST(Widen6, FullScaleBecomes255) {
  const std::pair<int, int> cases[] = {{0, 0}, {1, 4}, {21, 85}, {32, 130}, {42, 170}, {63, 255},
                                       {64, 0}};
  for (auto [six, eight] : cases) EXPECT_EQ(graphics::Widen6(six), eight) << six;
}

}  // namespace
