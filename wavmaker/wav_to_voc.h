// RIFF WAVE into a VOC file: one sound block at the time constant nearest
// the WAVE's rate, continuation blocks past the 24-bit block length, and a
// terminator.
#pragma once

#include <cstdint>
#include <string>

#include "core/byte_io.h"

namespace varkel::wave {

struct WavLayout {
  std::uint16_t channels = 0;
  std::uint32_t rate = 0;
  std::uint16_t blockAlign = 0;
  std::uint16_t bits = 0;
  std::uint64_t dataOffset = 0;
  std::uint64_t dataBytes = 0;  // what the file holds, at most what it announces
};

inline constexpr std::uint32_t kLowestWavRate = 4000;
inline constexpr std::uint32_t kHighestWavRate = 44100;

// Reads the chunks of a WAVE file; on refusal returns false and says why.
bool ParseWav(ByteReader& in, WavLayout& layout, std::string& why);

// The time constant whose rate 1000000 / (256 - tc) is nearest to `rate`.
std::uint8_t NearestTimeConstant(std::uint32_t rate);

// Writes the whole VOC file for the data at layout.dataOffset; false when
// reading or writing failed (the reason is in in.error() or out.error()).
bool WriteVoc(ByteReader& in, ByteWriter& out, const WavLayout& layout);

}  // namespace varkel::wave
