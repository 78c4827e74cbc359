// Dequantisation table of the adaptive-codebook (pitch) gain.
#pragma once

#include <array>
#include <cstdint>

namespace varkel::celp {

// Sizes both gain tables, so a valid index into either runs from 0 to 63.
inline constexpr int kGainLevels = 64;
// Pitch gains are stored in units of 1/16384.
inline constexpr double kPitchGainUnit = 16384.0;

// Values rise strictly; index 13 is the zero gain and lower indexes are negative. In
// kPitchGainUnit, the last entry is 32621 / 16384, about 1.99.
inline constexpr std::array<std::int32_t, kGainLevels> pitch_gain_table = {
    -17784, -16269, -14883, -13615, -12433, -11354, -10161, -9093,
    -7854,  -6783,  -5045,  -3752,  -1876,  0,      1139,   2277,
    3084,   4178,   5019,   6029,   6716,   7487,   8071,   8700,
    9256,   9847,   10264,  10699,  11093,  11502,  11849,  12206,
    12490,  12780,  13071,  13369,  13645,  13926,  14178,  14434,
    14710,  14991,  15259,  15532,  15816,  16105,  16406,  16712,
    17053,  17400,  17845,  18301,  18913,  19546,  20317,  21119,
    21962,  22839,  24005,  25231,  27012,  28918,  30714,  32621,
};

static_assert(pitch_gain_table.size() == kGainLevels);
// Missing initialisers would leave zeros at the end, which the size check cannot notice but this
// one does.
static_assert(pitch_gain_table.front() == -17784 && pitch_gain_table.back() == 32621);

}  // namespace varkel::celp
