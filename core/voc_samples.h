// The sound of a VOC file as one mono stream of 8-bit samples, for the
// coders that take it at the modem's rate (the ADPCM converter and the CELP
// encoder):
//
// - sound data and continuation blocks at time constants 147 to 157,
//   unpacked; an extended block (type 8) before a sound block gives that
//   block its rate, pack and channel count; a type-9 block of 8-bit samples
//   is taken at its own rate and channel count;
// - two channels are mixed to one, (left + right) div 2, as Wavmaker's /C1
//   does, a last odd byte of a block dropped;
// - a silence block becomes its stored length of samples of value 128;
// - markers, text and repeats give nothing (repeats are not expanded).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

#include "core/byte_io.h"

namespace varkel {

enum class VocSamplesEnd {
  kEndOfData,   // no more blocks where a type byte was due
  kTerminator,  // block type 0
  kBadRate,     // a sound block at a rate outside 147..157's
  kPacked,      // a sound block with packed data, or 8-bit samples of another coding
  kOtherBlock,  // a block of an unknown type, where the caller stops at them
  kTruncated,   // the file ended inside a block
  kStopped,     // the sink asked to stop
};

// Takes the next samples; false stops the walk.
using VocSampleSink = std::function<bool(const std::uint8_t*, std::size_t)>;

struct VocSampleRules {
  // Stop at a block type the walk does not know (the CELP encoder), rather
  // than skip it (the ADPCM converter).
  bool stopAtUnknown = false;
};

// Walks the blocks from the current position of `bytes` (the first block).
// An empty sink walks them without reading the sound, for the end alone.
VocSamplesEnd ReadVocSamples(ByteReader& bytes, const VocSampleRules& rules,
                             const VocSampleSink& sink);

// A rate the coders take as the modem's 9600: 1,000,000 / (256 - tc) for
// tc from 147 to 157, 9174 to 10101 samples per second.
bool IsModemRate(std::uint8_t time_constant);

}  // namespace varkel
