#include "ui/graphics/palette.h"

namespace varkel::graphics {
namespace {

// The sixteen text colours, the grey ramp, then a 24-step colour wheel at
// three saturations in each of three brightnesses, and eight black entries.
constexpr Rgb6 kTextColours[16] = {
    {0, 0, 0},    {0, 0, 42},   {0, 42, 0},   {0, 42, 42},
    {42, 0, 0},   {42, 0, 42},  {42, 21, 0},  {42, 42, 42},
    {21, 21, 21}, {21, 21, 63}, {21, 63, 21}, {21, 63, 63},
    {63, 21, 21}, {63, 21, 63}, {63, 63, 21}, {63, 63, 63},
};

constexpr std::uint8_t kGreys[16] = {0, 5, 8, 11, 14, 17, 20, 24, 28, 32, 36, 40, 45, 50, 56, 63};

// Each row: the five levels a wheel of one saturation and brightness steps
// through, from the weakest to the full component.
constexpr std::uint8_t kWheelLevels[9][5] = {
    {0, 16, 31, 47, 63},  {31, 39, 47, 55, 63}, {45, 49, 54, 58, 63},
    {0, 7, 14, 21, 28},   {14, 17, 21, 24, 28}, {20, 22, 24, 26, 28},
    {0, 4, 8, 12, 16},    {8, 10, 12, 14, 16},  {11, 12, 13, 15, 16},
};

// Which level each component takes on the 24 steps of the wheel, starting
// at blue and going round through magenta, red, yellow, green and cyan.
constexpr std::uint8_t kWheel[24][3] = {
    {0, 0, 4}, {1, 0, 4}, {2, 0, 4}, {3, 0, 4}, {4, 0, 4}, {4, 0, 3}, {4, 0, 2}, {4, 0, 1},
    {4, 0, 0}, {4, 1, 0}, {4, 2, 0}, {4, 3, 0}, {4, 4, 0}, {3, 4, 0}, {2, 4, 0}, {1, 4, 0},
    {0, 4, 0}, {0, 4, 1}, {0, 4, 2}, {0, 4, 3}, {0, 4, 4}, {0, 3, 4}, {0, 2, 4}, {0, 1, 4},
};

constexpr Palette MakeDefaultPalette() {
  Palette p{};
  int n = 0;
  for (const Rgb6& c : kTextColours) p[n++] = c;
  for (std::uint8_t g : kGreys) p[n++] = Rgb6{g, g, g};
  for (const auto& levels : kWheelLevels)
    for (const auto& step : kWheel)
      p[n++] = Rgb6{levels[step[0]], levels[step[1]], levels[step[2]]};
  // The last eight entries stay black.
  return p;
}

constexpr Palette kDefault = MakeDefaultPalette();
static_assert(16 + 16 + 9 * 24 + 8 == kPaletteSize);

}  // namespace

const Palette& DefaultPalette() { return kDefault; }

}  // namespace varkel::graphics
