// Dequantisation table of the fixed-codebook gain.
#pragma once

#include <array>
#include <cstdint>

#include "celp/pitch_gain_table.h"  // kGainLevels

namespace varkel::celp {

// Codebook gains are stored in units of 1/65536.
inline constexpr double kCodeGainUnit = 65536.0;

inline constexpr std::array<std::int32_t, kGainLevels> code_gain_table = {
    1,   2,   4,   6,   8,   10,  12,  14,  16,  18,  21,  24,  27,  31,  35,  39,
    43,  47,  52,  57,  63,  68,  73,  78,  83,  89,  95,  100, 106, 112, 118, 124,
    130, 137, 144, 152, 160, 168, 177, 186, 196, 207, 218, 229, 242, 254, 267, 281,
    296, 311, 328, 345, 363, 382, 402, 424, 446, 469, 494, 520, 547, 608, 675, 750,
};

static_assert(code_gain_table.size() == kGainLevels);
static_assert(code_gain_table.front() == 1 && code_gain_table.back() == 750);

}  // namespace varkel::celp
