// Why a source's rate was refused, in words for the message after the
// status text: the rate the file holds and the range the converter takes,
// such as "8000 samples/s; the converter takes 9174 to 10101".
#pragma once

#include <string>
#include <string_view>

#include "core/byte_io.h"

namespace varkel {

// The first sound block of the VOC file whose time constant lies outside 147
// to 157. Empty when there is none or the file cannot be read.
std::string VocRateRefusal(std::string_view name);
std::string VocRateRefusal(ByteInput& input);

// The sample rate (or, when that one is accepted, the byte rate) of the WAV
// header outside 10000 to 12000. Empty when both are accepted.
std::string WavRateRefusal(std::string_view name);

}  // namespace varkel
