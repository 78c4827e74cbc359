// Creative Voice Files: the block walk for file information, and the layout
// of the VOC files this system writes.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "core/voc_blocks.h"

namespace varkel {

// Pack byte of a sound data block -> name and samples per data byte.
inline constexpr std::array<std::string_view, 11> PackNames = {
    "8-Bit-unkomp.", "4-Bit-komp.",  "2,5-Bit-komp.", "2-Bit-komp.",
    "1-k-MultiDAC",  "2-k-MultiDAC", "3-k-MultiDAC",  "4-k-MultiDAC",
    "5-k-MultiDAC",  "6-k-MultiDAC", "7-k-MultiDAC"};
inline constexpr std::array<double, 11> PackFactors = {1.0,  2.0,  3.2,  4.0,  0.5, 0.33,
                                                       0.25, 0.2, 0.16, 0.12, 0.1};
static_assert(PackNames.size() == PackFactors.size());

// Safe lookups: a pack byte above 10 has an empty name and a factor of 0.
std::string_view PackName(std::uint8_t pack);
double PackFactor(std::uint8_t pack);

// What ReadVocInfo found; all zero and empty when the file could not be opened.
struct VocInfo {
  std::int64_t DataBytes = 0;  // sum of L - 2 over sound, continuation, marker and text blocks
  std::int64_t Duration = 0;   // hundredths of a second; 0 unless a terminator block was met
  double SampleRate = 0.0;     // highest rate of all sound data and silence blocks
  std::uint8_t Pack = 0;       // pack byte of the last sound data block
  std::string PackName;        // PackNames[Pack]
  bool MultiBlock = false;     // a sound data block came after blocks that had added time
  bool HasRepeat = false;      // a repeat start block was met
  std::uint32_t RepeatCount = 0;  // count of the last repeat start block
};

// Called for every continuation block (type 2) with its L - 2.
using VocContinuationObserver = std::function<void(std::int32_t length_minus_two)>;

// Walks every block of a VOC file. The file header is not tested. Reads never
// go past the end of the file: a block that promises more ends the walk there.
VocInfo ReadVocInfo(ByteInput& input, const VocContinuationObserver& on_continuation = {});
VocInfo ReadVocInfo(std::string_view name, const VocContinuationObserver& on_continuation = {});

}  // namespace varkel
