// The one RIFF WAVE layout this system handles: the canonical 44-byte header
// of uncompressed PCM, mono, 8-bit, a data chunk right after the format chunk.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

#include "core/byte_io.h"
#include "core/status.h"

namespace varkel {

inline constexpr std::size_t kWavHeaderSize = 44;
inline constexpr std::uint32_t kWavWrittenRate = 11025;

// The header as written: both rates `rate` (11025 for every file of the
// suite), data size and RIFF size (data size + 36) filled in.
std::array<std::uint8_t, kWavHeaderSize> MakeWavHeader(std::uint32_t data_size,
                                                       std::uint32_t rate = kWavWrittenRate);

// The source test of WavToZvd: kBadRate when the sample rate or the byte rate
// (each read as signed 32-bit) lies outside 10000 to 12000, else kBadWav when
// any byte differs from the written header other than the two sizes and two
// rates, else kOk. A header shorter than 44 bytes is kBadWav.
WavConvStatus TestWavSource(std::span<const std::uint8_t> header);

// Both sizes are unsigned in the format: a rate past 2 GHz is a large rate,
// not a negative one.
struct WavInfo {
  std::uint32_t DataBytes = 0;  // the 4 bytes at offset 40
  std::uint32_t ByteRate = 0;   // the 4 bytes at offset 28
  double Seconds = 0.0;        // DataBytes / ByteRate; 0 when ByteRate is 0
};

// Reads offsets 28 and 40 of whatever file it is given; no identifier is
// checked. All zero when the file cannot be opened; a field the file is too
// short for stays 0.
WavInfo ReadWavInfo(ByteInput& input);
WavInfo ReadWavInfo(std::string_view name);

}  // namespace varkel
